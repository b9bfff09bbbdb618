#pragma once
// The request envelope of PC-hosted devices.

#include <string>

// Compact JSON {"data":data,"enType":1,"platform":"DesktopWindows",
// "verno":<version code>,"version":<version name>} + "\n" (UTF-8 kept as
// bytes).
std::string MakeDataEnvelopeJson(const std::string& data);
// Base64 of MakeDataEnvelopeJson.
std::string MakeDataEnvelope(const std::string& data);
