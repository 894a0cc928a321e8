#pragma once

#include <QString>

class QWidget;

// Takes one dictation into `target`: a blank target is replaced by the dictated text,
// any other gets it appended after CR LF. statusText is shown while dictating. Answers
// whether the target changed; says so to the user when no speech engine is installed.
bool DictateIntoText(QWidget *parent, QString &target, const QString &statusText);
