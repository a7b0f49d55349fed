// A waveform of points played against the analysis variable, as a source
// driven by a user waveform file plays it: linear between points, the first
// value before them, and at the end of the data a new pass while passes
// remain, after which the last value holds. The search of the next
// evaluation starts at the interval of the last accepted point.
#pragma once

#include <cstddef>
#include <vector>

class UserWaveformPlayer {
public:
    UserWaveformPlayer() = default;
    // The points (times ascending) and the number of passes (-1 without end).
    void Load(std::vector<double> times, std::vector<double> real, std::vector<double> imaginary, int repeat);
    size_t PointCount() const { return times_.size(); }
    // Point i's time and real value, i below PointCount().
    double TimeAt(size_t i) const { return times_[i]; }
    double RealAt(size_t i) const { return real_[i]; }
    // Whether a waveform was given at all (one of no points plays 0).
    bool Loaded() const { return loaded_; }
    // The value at analysis variable x (real and imaginary part).
    void Evaluate(double x, double& real, double& imaginary);
    // An accepted time point: the next search starts at its interval.
    void Commit() { cursor_ = index_; }
    // The start of a transient run.
    void Reset() { cursor_ = index_ = passCount_ = 0, timeOffset_ = 0; }

private:
    std::vector<double> times_, real_, imaginary_;
    int repeat_ = 1;
    bool loaded_ = false;
    int cursor_ = 0, index_ = 0, passCount_ = 0;
    double timeOffset_ = 0;
};
