// A progress bar on standard error, drawn only when standard error is a terminal
// (and `wanted`).
#pragma once

#include <chrono>
#include <string>

class Progress {
public:
    Progress(std::string label, int total, bool wanted = true, std::string unit = "frames");
    ~Progress();  // ends the bar's line
    void update(int done);
    void clear();  // wipes the bar's line, so that the next line takes its place

private:
    std::string label_, unit_;
    int total_;
    bool shown_;
    bool cleared_ = false;
    std::chrono::steady_clock::time_point lastDrawn_{};
};
