// State machine: when the runner starts a requested state, what the flag
// says inside and between states, and which of several requests wins.
#include <gtest/gtest.h>

#include <string>

#include "zel.h"

namespace {

std::string trace;
int calls = 0;

void finalState() {
    trace += "final(" + std::to_string(z_state_unchanged) + ")";
    z_state_go(nullptr);
}

void unwantedState() { trace += "unwanted"; }

// A frame loop that requests the final state on its third frame; the rest
// of that frame and the tear-down still run before the successor.
void loopingState() {
    trace += "setup ";
    int frame = 0;
    while (z_state_unchanged == 1) {
        frame++;
        if (frame == 3) z_state_go(finalState);
        trace += "frame" + std::to_string(frame) + " ";
    }
    trace += "teardown ";
}

void severalRequestsState() {
    z_state_go(unwantedState);
    z_state_go(nullptr);
    z_state_go(finalState);
    trace += "returns ";
}

// Returns without a request twice, so the runner calls it again each time.
void silentState() {
    calls++;
    trace += "call" + std::to_string(calls) + " ";
    if (calls == 3) z_state_go(nullptr);
}

void selfRequestingState() {
    calls++;
    trace += "start" + std::to_string(z_state_unchanged) + " ";
    z_state_go(calls < 3 ? selfRequestingState : nullptr);
}

class StateMachine : public ::testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        calls = 0;
    }
};

}  // namespace

TEST_F(StateMachine, RunnerReturnsAtOnceWithoutAFirstState) {
    EXPECT_EQ(z_state_current(), nullptr);
    EXPECT_EQ(z_state_unchanged, 0);
    z__state_run();
    EXPECT_EQ(z_state_current(), nullptr);
    EXPECT_EQ(z_state_unchanged, 0);
}

TEST_F(StateMachine, RequestBeforeTheRunnerKeepsTheFlagAtZeroUntilItStarts) {
    z_state_go(loopingState);
    EXPECT_EQ(z_state_unchanged, 0);
    EXPECT_EQ(z_state_current(), &loopingState);
    z__state_run();
    EXPECT_EQ(trace, "setup frame1 frame2 frame3 teardown final(1)");
    EXPECT_EQ(z_state_current(), nullptr);
    EXPECT_EQ(z_state_unchanged, 0);
}

TEST_F(StateMachine, LastRequestWins) {
    z_state_go(severalRequestsState);
    z__state_run();
    EXPECT_EQ(trace, "returns final(1)");
}

TEST_F(StateMachine, StateWithoutRequestIsCalledAgain) {
    z_state_go(silentState);
    z__state_run();
    EXPECT_EQ(trace, "call1 call2 call3 ");
}

TEST_F(StateMachine, StateRequestingItselfRestartsWithTheFlagSet) {
    z_state_go(selfRequestingState);
    z__state_run();
    EXPECT_EQ(trace, "start1 start1 start1 ");
}
