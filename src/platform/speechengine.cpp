/*
 * Supplies the dictation window's speech engine. CreateSpeechEngine asks the installed factory or,
 * without one, wraps what LoadDictationEngine finds in an adapter, which passes each finished
 * dictation to the insert function given to BindEdit.
 */
#include "platform/speechengine.h"

#include "platform/dictationengine.h"

namespace {

TSpeechEngineFactory &Factory()
{
    static TSpeechEngineFactory factory;
    return factory;
}

// A dictation engine of the loader's kind takes one whole dictation per microphone press;
// it keeps no voice model the window could update.
class TLoadedSpeechEngine : public TSpeechEngine
{
public:
    explicit TLoadedSpeechEngine(std::unique_ptr<TDictationEngine> engine)
        : m_engine(std::move(engine))
    {}

    void BindEdit(std::function<void(const QString &)> insert, int) override
    {
        m_insert = std::move(insert);
    }
    void Start(int) override {}
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    // One press runs a whole dictation, and the text is inserted before the call returns. Does
    // nothing until BindEdit has given an insert function and SetEnabled(true) was called.
    void ToggleMicrophone(const QString &status) override
    {
        if (!m_enabled || !m_insert)
            return;
        QString text;
        // With any other result, or without text, the memo stays untouched.
        if (m_engine->Dictate(status, text) == 13 && !text.isEmpty())
            m_insert(text);
    }
    bool CanUpdate() const override { return false; }
    void Update() override {}

private:
    std::unique_ptr<TDictationEngine> m_engine; // owned
    std::function<void(const QString &)> m_insert;
    bool m_enabled = false;
};

} // namespace

void SetSpeechEngineFactory(TSpeechEngineFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TSpeechEngine> CreateSpeechEngine()
{
    if (Factory()) {
        std::unique_ptr<TSpeechEngine> engine = Factory()();
        // A factory that gives nothing means no engine; the loader is not tried in its place.
        if (!engine)
            throw ESpeechEngineMissing();
        return engine;
    }
    std::unique_ptr<TDictationEngine> loaded = LoadDictationEngine();
    if (!loaded)
        throw ESpeechEngineMissing();
    return std::make_unique<TLoadedSpeechEngine>(std::move(loaded));
}
