// What the reader hands every read's bytes to, before framing: the capture's way in.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Called on the reader thread with the bytes of every read, before framing; must return at once.
using RawSink = std::function<void(std::span<const std::uint8_t>)>;
