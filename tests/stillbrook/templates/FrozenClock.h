#pragma once
// Tests of user templates: the clock stands still at a known moment, and the
// process-wide registry is emptied after each test.
#include <gtest/gtest.h>

#include "stillbrook/model/Clock.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook {

class FrozenClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::fixedNow = Clock::parseISO("2026-03-01T10:00:00Z"); }
    void TearDown() override {
        Clock::fixedNow.reset();
        UserTemplates::replaceAll({});
    }
};

}  // namespace stillbrook
