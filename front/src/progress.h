// A progress bar on standard error, drawn only when standard error is a terminal.
#pragma once

#include <chrono>
#include <string>

class Progress {
public:
    Progress(std::string label, int total);
    ~Progress();  // ends the bar's line
    void update(int done);

private:
    std::string label_;
    int total_;
    bool shown_;
    std::chrono::steady_clock::time_point lastDrawn_{};
};
