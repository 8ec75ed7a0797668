#pragma once
// The audit tests that reach App Store Connect: an own app linked to app A1
// of a connected account on the HTTPS stand-in that checks every token.
#include "AuditFixture.h"
#include "FakeASC.h"
#include "stillbrook/facade/publishing/PublishWork.h"

namespace facadetest {

class AuditASCTest : public AuditTest {
protected:
    void SetUp() override {
        ascTransport = fake.transport();
        AuditTest::SetUp();
        account = w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
        app = addTrackedApp({"us"});
        repo().apps.updateApp(app, {.ascAccountId = account, .ascAppId = "A1"});
    }

    asctest::FakeASC fake{asctest::makeP256Key()};
    std::int64_t account = 0;
    std::int64_t app = 0;
};

}  // namespace facadetest
