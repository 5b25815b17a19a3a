#include "tools/station/EventCatalog.h"

namespace tarn::station {

// Groups 3 and 4 are the troubles; 1 the alarms.
const std::vector<CodeGroup>& codeGroups()
{
    // The numbers are what the code rows refer to, so renumbering a group means changing its codes
    // as well. Each of the groups has at least one code.
    static const std::vector<CodeGroup> groups = {
        {1, "Alarms", "报警"},
        {2, "Zone and Card Status", "区域和卡状态"},
        {3, "Zone Troubles", "区域故障"},
        {4, "System Troubles", "系统故障"},
        {5, "Flow Switches", "流量开关"},
        {6, "System Messages", "系统信息"},
        {7, "Testing", "测试"},
    };
    return groups;
}

const std::vector<EventCodeInfo>& eventCodes()
{
    // Rows run in ascending hexadecimal order with gaps, and no code appears twice. The group does
    // not follow from the code's range: "5F" and "7E" are in group 4 but "60" between them is in
    // group 3, and "1C" is in group 5 while "44", the same switch on without an alarm, is in group
    // 4. Of the two closing flags, the first is false for "03", "90" and "91", the second for
    // "7E", "A0" and "F0"; no row has both false.
    static const std::vector<EventCodeInfo> codes = {
        {"01", "Alarm", "报警", 1, true, true},
        {"02", "Second Alarm", "二次报警", 1, true, true},
        {"03", "Spark Count Update", "火花计数更新", 6, false, true},
        {"04", "Card Disabled", "卡已禁用", 2, true, true},
        {"05", "Restore", "恢复", 2, true, true},
        {"06", "Card Enabled", "卡已启用", 2, true, true},
        {"10", "Zone Disabled", "区域已禁用", 2, true, true},
        {"11", "Zone Enabled", "区域已启用", 2, true, true},
        {"12", "Alarm Cleared", "报警已清除", 2, true, true},
        {"14", "Alarm Reset From Console", "控制台报警复位", 2, true, true},
        {"15", "Alarm Timed Out", "报警超时", 2, true, true},
        {"18", "Flow Switch 1 Off", "流量开关1关闭", 5, true, true},
        {"19", "Flow Switch 2 Off", "流量开关2关闭", 5, true, true},
        {"1A", "Flow Switch 3 Off", "流量开关3关闭", 5, true, true},
        {"1B", "Flow Switch 4 Off", "流量开关4关闭", 5, true, true},
        {"1C", "Flow Switch 1 On", "流量开关1开启", 5, true, true},
        {"1D", "Flow Switch 2 On", "流量开关2开启", 5, true, true},
        {"1E", "Flow Switch 3 On", "流量开关3开启", 5, true, true},
        {"1F", "Flow Switch 4 On", "流量开关4开启", 5, true, true},
        {"20", "Sensor Trouble", "传感器故障", 3, true, true},
        {"21", "Sensor Window Dirty", "传感器窗口脏污", 3, true, true},
        {"22", "Sensor Wiring Open", "传感器线路断开", 3, true, true},
        {"24", "Valve Trouble", "阀门故障", 3, true, true},
        {"25", "Valve Wiring Open", "阀门线路断开", 3, true, true},
        {"28", "Low Water Pressure", "水压过低", 3, true, true},
        {"2A", "Flow Switch Trouble", "流量开关故障", 3, true, true},
        {"30", "Abort Gate Trouble", "隔断门故障", 3, true, true},
        {"38", "Zone Bypass Timer Started", "区域旁路计时开始", 2, true, true},
        {"40", "AC Power Failure", "交流电源故障", 4, true, true},
        {"41", "Battery Low", "电池电量低", 4, true, true},
        {"42", "Ground Fault", "接地故障", 4, true, true},
        {"43", "Card Communication Lost", "卡通信中断", 4, true, true},
        {"44", "Flow Switch 1 On Without Alarm", "流量开关1无报警开启", 4, true, true},
        {"45", "Flow Switch 2 On Without Alarm", "流量开关2无报警开启", 4, true, true},
        {"46", "Flow Switch 3 On Without Alarm", "流量开关3无报警开启", 4, true, true},
        {"47", "Flow Switch 4 On Without Alarm", "流量开关4无报警开启", 4, true, true},
        {"50", "Printer Trouble", "打印机故障", 4, true, true},
        {"5F", "Console Trouble", "控制台故障", 4, true, true},
        {"60", "Sensor Test Failed", "传感器测试失败", 3, true, true},
        {"7E", "Master Panel Trouble", "主面板故障", 4, true, false},
        {"80", "Sensor Test Passed", "传感器测试通过", 7, true, true},
        {"81", "Valve Test Started", "阀门测试开始", 7, true, true},
        {"82", "Valve Test Complete", "阀门测试完成", 7, true, true},
        {"90", "Operator Logged On", "操作员登录", 6, false, true},
        {"91", "Operator Logged Off", "操作员注销", 6, false, true},
        {"A0", "Configuration Changed", "配置已更改", 6, true, false},
        {"C0", "Console Powered Up", "控制台已通电", 6, true, true},
        {"F0", "Console Memory Trouble", "控制台内存故障", 4, true, false},
    };
    return codes;
}

} // namespace tarn::station
