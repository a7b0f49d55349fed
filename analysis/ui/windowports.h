// The windows of the Analysis menu behind the ports a run reaches them by
// (analysis/start.h): installed once by the composition of a program that
// shows windows.
#pragma once

void InstallAnalysisWindowPorts();
