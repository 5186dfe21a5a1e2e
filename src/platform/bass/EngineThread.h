#pragma once

// Names the calling thread (at most 15 characters show), so that a look at
// the process tells the engine's threads apart, and asks for real-time
// scheduling where realTime is set; where the system refuses it, the thread
// runs on at its normal priority without a word.
void SetUpEngineThread(const char* name, bool realTime);
