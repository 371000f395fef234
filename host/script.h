// script.h - the headless runner's key script: keys, typed-ahead groups, waits, screen
// snapshots and mouse actions, in the order they are to happen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr double SCRIPT_WAIT_MAX_S = 86400;  // the longest <wait S>, in seconds

struct ScriptKey {
  uint8_t ascii, scan;
};

enum ScriptKind { SCRIPT_KEYS, SCRIPT_WAIT, SCRIPT_SNAP, SCRIPT_MOUSE_MOVE, SCRIPT_BUTTONS };

struct ScriptItem {
  ScriptKind kind;
  std::vector<ScriptKey> keys;  // SCRIPT_KEYS: one key, or a group typed at once
  double seconds = 0;           // SCRIPT_WAIT
  int x = 0, y = 0;             // SCRIPT_MOUSE_MOVE
  int buttons = 0;              // SCRIPT_BUTTONS: bit 0 left, bit 1 right
};

// Parses `text` and appends its items to `items`; false with a message in `error` when the
// script holds something it cannot read.
bool script_parse(const std::string& text, std::vector<ScriptItem>* items, std::string* error);
// The (ASCII, scan) pair of a key name such as "Enter", "F1", "C-A", "A-F3"; false if unknown.
bool script_key_by_name(const std::string& name, ScriptKey* key);
