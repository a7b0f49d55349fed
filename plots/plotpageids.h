// The control ids of the "Plot" pages of the plot windows' property sheets,
// whose prompts are registered with the plot messages.
#pragma once

namespace plotpage {
constexpr int TitleEdit = 20300;
constexpr int AutoTitleBox = 20301;
constexpr int TemperatureLabel = 20500;
constexpr int TemperatureCombo = 20501;
constexpr int PanelLabelFirst = 20502;  // 20502 - 20521: names of panels 0-19
constexpr int PanelComboFirst = 20522;  // 20522 - 20541: value choices of panels 0-19
constexpr int GetButton = 20555;
constexpr int ExpressionEdit = 20556;
constexpr int PanelControlCount = 20;
constexpr int TitleLimit = 100;  // characters of a stored title
}  // namespace plotpage

// Registers the prompts of the page's controls.
void RegisterPlotPageMessages();
