#pragma once
// The time seam: every wait of the engine that a test must not sit through (the retry
// waits, the offline poll, the pause after the terms program) goes through here, so that
// a test can record the waits instead of sleeping.
#include <cstdint>
#include <functional>

using SleepFunction = std::function<void(uint32_t milliseconds)>;
// Installs next (an empty function restores the real sleep) and returns the previous one.
SleepFunction ReplaceSleepFunction(SleepFunction next);
void SleepMilliseconds(uint32_t milliseconds);
