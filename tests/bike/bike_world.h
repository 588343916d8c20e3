// A physics world for bike tests, made and closed the way start-up and shut-down do it, with
// ODE's allocations counted so that a test can see what a bike leaves behind.
#pragma once

#include "bike/bike.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <stdint.h>

// Bytes ODE holds right now through its allocation handlers.
int64_t ode_bytes_in_use(void);

class BikeWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Steps the world by ticks of 1/128 s, emptying the contact group after each.
    static void step(int ticks);
};

// The rotation of a body as ODE keeps it: rows of four.
bool rotation_is(dBodyID body, const dMatrix3 expected, double tolerance);
