#pragma once

// Ends the program at once, as the sign-on windows do on Cancel and after the third
// wrong password: the main window closes without the exit question and the message loop
// ends. Before the main window shows (the start-up sign-on) there is nothing to close:
// start-up sees the sign-on fail and returns.
void EndProgram();
