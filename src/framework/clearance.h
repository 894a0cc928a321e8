#pragma once

// The guard of a command or control: true when the signed-on employee holds the access
// feature; otherwise shows the refusal ("Password clearance does not allow access to this
// feature.", an error with OK) and answers false, so the caller does nothing.
bool CheckClearance(int feature);
