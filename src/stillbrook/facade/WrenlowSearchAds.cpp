// The Search Ads API account and its chart pull. (The web session's pre-read
// of check runs lives with the session, in WrenlowAppleAdsWeb.cpp.)
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

}  // namespace stillbrook
