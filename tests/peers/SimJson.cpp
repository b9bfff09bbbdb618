/*
 * Wraps jsoncpp for the simulator: compact writing, parsing into a caller's value with its error
 * text dropped, and random alphanumeric text drawn from one engine shared by every caller.
 */
#include "peers/SimJson.h"

#include <memory>
#include <mutex>
#include <random>

namespace qmsim {

std::string toJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

std::string randomText(size_t length) {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Every caller shares the engine, so the lock serialises its use; pick spans indices 0 to 61
    // of the 62 characters.
    std::lock_guard<std::mutex> lock(mutex);
    std::uniform_int_distribution<int> pick(0, 61);
    std::string out;
    for (size_t i = 0; i < length; ++i) out.push_back(chars[pick(engine)]);
    return out;
}

}  // namespace qmsim
