#pragma once

#include <QString>

#include <functional>
#include <memory>

// A speech engine that takes dictation for the dictation window.
class TDictationEngine
{
public:
    virtual ~TDictationEngine() = default;
    // Takes one dictation, caption naming what it is for; answers 13 with the text taken,
    // anything else when the user gave up.
    virtual int Dictate(const QString &caption, QString &text) = 0;
};

using TDictationEngineFactory = std::function<std::unique_ptr<TDictationEngine>()>;

// Installs the engine a practice has (none ships with the program); an empty factory
// removes it.
void SetDictationEngineFactory(TDictationEngineFactory factory);

// The engine behind the dictation window, loaded afresh for each window; nullptr when no
// speech engine is installed, in which case every caller says so and opens nothing.
std::unique_ptr<TDictationEngine> LoadDictationEngine();
