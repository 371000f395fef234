// helptopic.h - reading one topic of a help file: a line "[TOPIC]" starts a topic, which runs
// to the next such line; topics are found without regard to case.
#pragma once
#include <istream>
#include <string>
#include <vector>

// Reads topic `topic` from `in` into `lines` (tabs expanded to stops every 8 columns, carriage
// returns dropped, empty lines at the end left out): 1, 0 when the topic is missing, -1 when
// the file cannot be read.
int helptopic_read(std::istream& in, const std::string& topic, std::vector<std::string>* lines);
