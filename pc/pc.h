// pc.h - the virtual PC every program of the system runs on, all its services in one include.
//
// The services are the ones a DOS program of this system calls, one file each: the memory
// image and far pointers (image), video BIOS with the cursor, its shape, scrolling and the CGA
// status port (video), the BIOS keyboard ring and the DOS console calls on top of it
// (keyboard), console output through the BIOS teletype (console), the clock, the timer tick
// and the idle step (clock), and starting a child program (program).  The graphics screen,
// the mouse driver and the code page have headers of their own.  Known limits: one screen
// page for text, no interrupts; the programs poll, and every empty poll calls `pc_idle`.
#pragma once

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/image.h"
#include "pc/keyboard.h"
#include "pc/program.h"
#include "pc/video.h"
