#pragma once
// Waiting until the machine is online and the vendor's server answers a probe with 200.
#include <cstdint>
#include <string>

class Logger;

// Milliseconds between two looks at the connectivity while the machine is offline.
inline constexpr uint32_t OfflinePollMilliseconds = 5000;

// Polls the connectivity every OfflinePollMilliseconds while offline ("No internet
// detected" once per call), then probes probeUrl on the RetryDelays schedule, which
// starts again whenever the machine was offline in between. Returns 200, or the last
// probe result (an HTTP status, 0, or a system error number) once the schedule is used up.
uint32_t WaitForServer(Logger& logger, const std::wstring& probeUrl);
