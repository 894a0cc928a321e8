#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// The speech-recognition controls behind the dictation window: a dictation edit bound to
// the window's memo, a microphone button and the engine itself. The window makes these
// calls in this order: BindEdit, Start, then SetEnabled(true) for each showing and
// SetEnabled(false) when it closes; the microphone button calls ToggleMicrophone, and
// "&Update Engine" asks CanUpdate before Update.
class TSpeechEngine
{
public:
    virtual ~TSpeechEngine() = default;

    // Dictated text goes through insert into the memo at its caret (flags as the dictation
    // edit takes them, 0 for plain text).
    virtual void BindEdit(std::function<void(const QString &text)> insert, int flags) = 0;
    // Links the engine; throws ESpeechEngineMissing when it cannot.
    virtual void Start(int flags) = 0;
    // Whether the microphone and the dictation edit take dictation.
    virtual void SetEnabled(bool enabled) = 0;
    // Begins or ends a dictation; status is the text the window shows.
    virtual void ToggleMicrophone(const QString &status) = 0;
    // Whether the engine can learn from the current dictation.
    virtual bool CanUpdate() const = 0;
    // Updates the engine's voice model with the current dictation.
    virtual void Update() = 0;
};

// No speech engine can be linked.
class ESpeechEngineMissing : public std::runtime_error
{
public:
    ESpeechEngineMissing() : std::runtime_error("no speech engine installed") {}
};

using TSpeechEngineFactory = std::function<std::unique_ptr<TSpeechEngine>()>;

// Installs another speech engine in place of the dictation engine loader's (a scripted
// one in tests); an empty factory goes back to the loader.
void SetSpeechEngineFactory(TSpeechEngineFactory factory);

// The speech engine for a new dictation window: the installed one, else one over
// LoadDictationEngine. Throws ESpeechEngineMissing when there is none.
std::unique_ptr<TSpeechEngine> CreateSpeechEngine();
