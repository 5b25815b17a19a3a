#pragma once
// Picture numbers of ImageList1 (resources/icons/pictureNN.svg) that the
// main window and its child windows choose between.
namespace tarn::picture {

constexpr int Events = 1;
constexpr int TestDatabase = 2;
constexpr int NetworkLost = 6;
// Connection buttons, and the status bar panels of the current events.
constexpr int Normal = 7;
constexpr int Alarm = 8;
constexpr int Trouble = 9;
constexpr int Unreachable = 10;
constexpr int AlarmBlink = 12;
constexpr int TroubleBlink = 13;
constexpr int Flow = 14;
constexpr int Disabled = 15;

} // namespace tarn::picture
