/*
 * Builds the request envelope as a jsoncpp object, writes it as compact JSON with a trailing
 * newline, and MakeDataEnvelope Base64-encodes that text.
 */
#include "quillmerecommon/DataEnvelope.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/Settings.h"

std::string MakeDataEnvelopeJson(const std::string& data) {
    // The version name is read once, so verno and version come from the same name.
    const std::string version = GetVersionName();
    Json::Value env(Json::objectValue);
    env["data"] = data;
    env["enType"] = 1;
    env["platform"] = "DesktopWindows";
    env["verno"] = VersionCodeOf(version);
    env["version"] = version;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream out;
    writer->write(env, &out);
    out << "\n";
    return out.str();
}

std::string MakeDataEnvelope(const std::string& data) { return Base64Encode(MakeDataEnvelopeJson(data)); }
