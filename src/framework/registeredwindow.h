#pragma once

class QWidget;

// The end of a registered window that is not kept between uses: parked out of sight at
// once, its registry number free for the next opening to create a fresh window, and freed
// (with its MDI frame) once the event loop comes back.
void DiscardRegisteredWindow(QWidget *window, int registryNumber);
