/*
 * Passing an empty kind turns the header's extern declarations into explicit instantiation
 * definitions.
 */
#include "stillbrook/model/JSONInstances.h"

STILLBROOK_JSON_INSTANCES()
