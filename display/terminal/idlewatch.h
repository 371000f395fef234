// idlewatch.h - tells the terminal's display loop when a program of the virtual PC falls
// asleep waiting for a key or wakes from that sleep, so the loop draws then and rests while
// the program sleeps, instead of drawing on a fixed frame clock.
#pragma once

// Starts the watch thread: a descriptor for poll() that turns readable at each change, or -1
// when no thread could be started (the loop then keeps its frame clock).
int idlewatch_start();
// Empties the descriptor once poll() found it readable.
void idlewatch_clear();
// Stops the thread and closes the descriptor; safe to call when none runs.
void idlewatch_stop();
