// Fuzz input bytes as the agent's texts and back: bytes that are not valid UTF-8 give a null
// text, and a null text gives no bytes.
#pragma once

#include <vimu/error.h>
#include <vimu/string.h>

#include <string>

namespace FuzzBytes {

inline Vimu::String fromBytes(const std::string& bytes)
{
    try {
        return Vimu::String(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    } catch (const Vimu::Error&) {
        return Vimu::String();
    }
}

inline std::string bytesOf(const Vimu::String& s)
{
    return s.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(s.constData()), s.size().bytes());
}

} // namespace FuzzBytes
