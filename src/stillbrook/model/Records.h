#pragma once
// Every shared record of the model in one include.
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TrackedApp.h"
