#pragma once
// The plain records the facade's calls take and give (an App Store Connect
// account, an outside reading, a change to an app's row, the stages of a
// file's update as it opens, the app-wide settings, the never-track list),
// for the areas above it: they name these through the facade, never reaching
// the query layer. Each is a value type that pulls in no storage code.
#include "stillbrook/db/AppChange.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/db/WrenlowSettings.h"
