/*
 * Holds the process-wide factory for dictation engines; each load calls it again, giving the
 * caller an engine to own.
 */
#include "platform/dictationengine.h"

namespace {

TDictationEngineFactory &Factory()
{
    static TDictationEngineFactory factory;
    return factory;
}

} // namespace

void SetDictationEngineFactory(TDictationEngineFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TDictationEngine> LoadDictationEngine()
{
    if (!Factory())
        return nullptr;
    return Factory()();
}
