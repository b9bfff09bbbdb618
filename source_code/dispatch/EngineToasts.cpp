/*
 * Points the toast bars at one engine: the poster handed to WeakHintUI reads the engine atomically
 * and posts there, returning 0 before installation.
 */
#include "dispatch/EngineToasts.h"

#include <atomic>

#include "engine/ProcessHelper.h"
#include "ui/common/WeakHintUI.h"

namespace {

std::atomic<ProcessHelper*> g_engine{nullptr};

std::int32_t postToast(int which, const std::wstring& text, bool isError)
{
    ProcessHelper* engine = g_engine.load();
    return engine ? engine->postToast(which, text, isError) : 0;
}

}  // namespace

void InstallEngineToasts(ProcessHelper& engine)
{
    g_engine.store(&engine);
    WeakHintUI::setToastPoster(&postToast);
}
