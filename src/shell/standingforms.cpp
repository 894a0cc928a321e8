/*
 * Defines the shared alert window pointer, which clears itself when the widget is deleted, and its
 * creation hook.
 */
#include "shell/standingforms.h"

QPointer<QWidget> AlertForm;
std::function<QWidget *()> CreateAlertFormHook;

