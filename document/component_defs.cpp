// The component type table and the operations on one component definition.
#include "document/component_defs.h"

#include <cstring>

#include "core/chars.h"
#include "core/messages.h"
#include "core/port.h"
#include "core/result.h"
#include "core/stringarray.h"
#include "document/attributes.h"

// ---- the table ---------------------------------------------------------------------

// Columns: prefix, digital, pin kinds, type id, device list, class, model type,
// device bits, pin count, name, digital flags; then the nine standard attribute
// ids and their nine help ids.
// clang-format off
const ComponentType ComponentTypeTable[kComponentTypeCount] = {
    /*   0 */ {" ", 0, 0, 0, -1, 8401, -1, 0, 0, "NULL", 0,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*   1 */ {"V", 0, 0, 6001, 1, 8470, -1, 0x28000, 2, "Battery", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19067, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*   2 */ {"R", 0, 0, 6002, 2, 8470, 14, 0x8001, 2, "Resistor", 0x1000000,
               {2, 25, 3, 0, 0, 0, 0, 0, 0},
               {19040, 19045, 19002, 0, 0, 0, 0, 0, 0}},
    /*   3 */ {"L", 0, 0, 6003, 3, 8470, 13, 0x8004, 2, "Inductor", 0x1000000,
               {2, 25, 3, 0, 0, 0, 0, 0, 0},
               {19064, 19045, 19002, 0, 0, 0, 0, 0, 0}},
    /*   4 */ {"C", 0, 0, 6004, 4, 8470, 12, 0x8002, 2, "Capacitor", 0x1000000,
               {2, 25, 3, 0, 0, 0, 0, 0, 0},
               {19062, 19045, 19002, 0, 0, 0, 0, 0, 0}},
    /*   5 */ {"D", 0, 0, 6005, 5, 8480, 1, 0x8008, 2, "Diode", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19041, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*   6 */ {"Q", 0, 0, 6006, 6, 8420, 2, 0x10, 3, "NPN", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19042, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*   7 */ {"Q", 0, 0, 6007, 6, 8420, 15, 0x10, 3, "PNP", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19042, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*   8 */ {"M", 0, 0, 6008, 8, 8430, 16, 0x20, 4, "PMOS", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19005, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*   9 */ {"M", 0, 0, 6009, 8, 8430, 3, 0x20, 4, "NMOS", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19005, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  10 */ {"K", 0, 0, 6010, -1, 8490, -1, 0, 4, "Transformer", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19003, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  11 */ {"I", 0, 0, 6011, 1, 8470, -1, 0x8800, 2, "ISpice", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19050, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  12 */ {"SW", 0, 0, 6012, 12, 8490, -1, 0, 4, "Switch", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19046, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  13 */ {"V", 0, 0, 6013, 13, 8470, 5, 0x8100, 2, "Pulse source", 0,
               {0, 3, 0, 0, 0, 0, 0, 0, 0},
               {0, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  14 */ {" ", 0, 0, 0, -1, 8400, -1, 0, 2, "Short", 0,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  15 */ {"T", 0, 0, 6015, 15, 8635, 7, 0x2000, 4, "Tline", 0x1000000,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19047, 19002, 0, 0, 0, 0, 0, 0, 0}},
    /*  16 */ {"U", 0, 0, 6016, 16, 8470, -1, 0x9000, 2, "User source", 0,
               {4, 28, 88, 0, 0, 0, 0, 0, 0},
               {19065, 19059, 19075, 0, 0, 0, 0, 0, 0}},
    /*  17 */ {"V", 0, 0, 6017, 17, 8470, 6, 0x8400, 2, "Sine source", 0,
               {0, 3, 0, 0, 0, 0, 0, 0, 0},
               {0, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  18 */ {" ", 0, 0, 6018, -1, 8400, -1, 0, 1, "Ground", 0,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  19 */ {"X", 0, 0, 6019, 19, 8460, 0, 0x200, 5, "Opamp", 0,
               {0, 3, 0, 0, 0, 0, 0, 0, 0},
               {0, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  20 */ {" ", 0, 0, 6020, -1, 8400, -1, 0, 2, "Jumper", 0,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  21 */ {"I", 0, 0, 6021, 1, 8470, -1, 0, 2, "Isource", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19068, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  22 */ {"X", 2, 2, 6022, -1, 8510, -1, 0, -1, "Macro", 0,
               {4, 0, 0, 0, 0, 0, 0, 0, 0},
               {19013, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  23 */ {"T", 0, 0, 6023, -1, 8400, -1, 0, 1, "Tie", 0,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  24 */ {"J", 0, 0, 6024, 24, 8450, 17, 0x80, 3, "PJFET", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19043, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  25 */ {"J", 0, 0, 6025, 24, 8450, 4, 0x80, 3, "NJFET", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19043, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  26 */ {"G", 0, 0, 6026, 26, 8490, -1, 0x4000, 4, "IofV", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19063, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  27 */ {"F", 0, 0, 6027, 26, 8490, -1, 0x4000, 4, "IofI", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19063, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  28 */ {"E", 0, 0, 6028, 26, 8490, -1, 0x4000, 4, "VofV", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19063, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  29 */ {"H", 0, 0, 6029, 26, 8490, -1, 0x4000, 4, "VofI", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19063, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  30 */ {"V", 0, 0, 6030, 1, 8470, -1, 0x8800, 2, "VSpice", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19050, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  31 */ {"G", 0, 0, 6031, 31, 8490, -1, 0x4000, 4, "LFIofV", 0,
               {24, 0, 0, 0, 0, 0, 0, 0, 0},
               {19018, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  32 */ {"F", 0, 0, 6032, 31, 8490, -1, 0x4000, 4, "LFIofI", 0,
               {24, 0, 0, 0, 0, 0, 0, 0, 0},
               {19018, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  33 */ {"E", 0, 0, 6033, 31, 8490, -1, 0x4000, 4, "LFVofV", 0,
               {24, 0, 0, 0, 0, 0, 0, 0, 0},
               {19018, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  34 */ {"H", 0, 0, 6034, 31, 8490, -1, 0x4000, 4, "LFVofI", 0,
               {24, 0, 0, 0, 0, 0, 0, 0, 0},
               {19018, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  35 */ {"G", 0, 0, 6035, 35, 8470, -1, 0xC000, 2, "NFI", 0,
               {2, 25, 58, 86, 0, 0, 0, 0, 0},
               {19015, 19045, 19056, 19074, 0, 0, 0, 0, 0}},
    /*  36 */ {"Q", 0, 0, 6006, 6, 8500, 2, 0x10, 4, "NPN4", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19042, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  37 */ {"E", 0, 0, 6037, 35, 8470, -1, 0xC000, 2, "NFV", 0,
               {2, 25, 86, 0, 0, 0, 0, 0, 0},
               {19014, 19045, 19074, 0, 0, 0, 0, 0, 0}},
    /*  38 */ {"Q", 0, 0, 6007, 6, 8500, 38, 0x10, 4, "PNP4", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19042, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  39 */ {"G", 0, 0, 6039, 39, 8490, -1, 0x4000, 4, "NTIofV", 0,
               {23, 0, 0, 0, 0, 0, 0, 0, 0},
               {19016, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  40 */ {"F", 0, 0, 6040, 39, 8490, -1, 0x4000, 4, "NTIofI", 0,
               {23, 0, 0, 0, 0, 0, 0, 0, 0},
               {19016, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  41 */ {"E", 0, 0, 6041, 39, 8490, -1, 0x4000, 4, "NTVofV", 0,
               {23, 0, 0, 0, 0, 0, 0, 0, 0},
               {19016, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  42 */ {"H", 0, 0, 6042, 39, 8490, -1, 0x4000, 4, "NTVofI", 0,
               {23, 0, 0, 0, 0, 0, 0, 0, 0},
               {19016, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  43 */ {"G", 0, 0, 6043, 43, 8490, -1, 0x4000, 4, "LTIofV", 0,
               {25, 34, 0, 0, 0, 0, 0, 0, 0},
               {19017, 19066, 0, 0, 0, 0, 0, 0, 0}},
    /*  44 */ {"F", 0, 0, 6044, 43, 8490, -1, 0x4000, 4, "LTIofI", 0,
               {25, 34, 0, 0, 0, 0, 0, 0, 0},
               {19017, 19066, 0, 0, 0, 0, 0, 0, 0}},
    /*  45 */ {"E", 0, 0, 6045, 43, 8490, -1, 0x4000, 4, "LTVofV", 0,
               {25, 34, 0, 0, 0, 0, 0, 0, 0},
               {19017, 19066, 0, 0, 0, 0, 0, 0, 0}},
    /*  46 */ {"H", 0, 0, 6046, 43, 8490, -1, 0x4000, 4, "LTVofI", 0,
               {25, 34, 0, 0, 0, 0, 0, 0, 0},
               {19017, 19066, 0, 0, 0, 0, 0, 0, 0}},
    /*  47 */ {" ", 0, 0, 6047, -1, 8401, -1, 0, 0, "Blank", 0,
               {19, 0, 0, 0, 0, 0, 0, 0, 0},
               {19037, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  48 */ {"B", 0, 0, 6048, 48, 8450, 9, 0x40, 3, "GaAsFET", 0,
               {2, 3, 0, 0, 0, 0, 0, 0, 0},
               {19043, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /*  49 */ {"X", 2, 2, 6049, -1, 8510, -1, 0, -1, "Subckt", 0,
               {5, 4, 29, 31, 0, 0, 0, 0, 0},
               {19008, 19009, 19010, 19011, 0, 0, 0, 0, 0}},
    /*  50 */ {"G", 0, 0, 6050, 50, 8470, -1, 0xC000, 2, "GIofV", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19019, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  51 */ {"F", 0, 0, 6051, 50, 8470, -1, 0xC000, 2, "FIofI", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19020, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  52 */ {"E", 0, 0, 6052, 50, 8470, -1, 0xC000, 2, "EVofV", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19019, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  53 */ {"H", 0, 0, 6053, 50, 8470, -1, 0xC000, 2, "HVofI", 0,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19020, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  54 */ {"N", 1, 2, 6054, -1, 8600, 19, 0, 4, "N", 0x1000,
               {0, 3, 7, 35, 0, 0, 0, 0, 0},
               {0, 19001, 19022, 19039, 0, 0, 0, 0, 0}},
    /*  55 */ {"O", 1, 2, 6055, -1, 8590, 18, 0, 3, "O", 0x1000,
               {0, 3, 7, 0, 0, 0, 0, 0, 0},
               {0, 19001, 19022, 0, 0, 0, 0, 0, 0}},
    /*  56 */ {"U", 1, 2, 6056, -1, 8570, 20, 0, -1, "ADC", 0x2020,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  57 */ {"U", 1, 2, 6057, -1, 8580, 21, 0, -1, "DAC", 0x2020,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  58 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, 2, "BUF", 0x111000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  59 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, 2, "INV", 0x111000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  60 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "AND", 0x142001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  61 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "NAND", 0x142001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  62 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "OR", 0x142001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  63 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "NOR", 0x142001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  64 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, 3, "XOR", 0x121000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  65 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, 3, "NXOR", 0x121000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  66 */ {"U", 1, 1, 6058, -1, 58, 0, 0, 0, "BUFA", 0x10002100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  67 */ {"U", 1, 1, 6058, -1, 59, 0, 0, 0, "INVA", 0x10002100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  68 */ {"U", 1, 1, 6058, -1, 60, 0, 0, 0, "ANDA", 0x10004100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  69 */ {"U", 1, 1, 6058, -1, 61, 0, 0, 0, "NANDA", 0x10004100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  70 */ {"U", 1, 1, 6058, -1, 62, 0, 0, 0, "ORA", 0x10004100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  71 */ {"U", 1, 1, 6058, -1, 63, 0, 0, 0, "NORA", 0x10004100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  72 */ {"U", 1, 1, 6058, -1, 64, 0, 0, 0, "XORA", 0x10002100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  73 */ {"U", 1, 1, 6058, -1, 65, 0, 0, 0, "NXORA", 0x10002100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  74 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "AO", 0x144101,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  75 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "OA", 0x144101,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  76 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "AOI", 0x144101,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  77 */ {"U", 1, 1, 6058, -1, 8410, 22, 0, -1, "OAI", 0x144101,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  78 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, 3, "BUF3", 0x191000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  79 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, 3, "INV3", 0x191000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  80 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, -1, "AND3", 0x1C2001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  81 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, -1, "NAND3", 0x1C2001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  82 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, -1, "OR3", 0x1C2001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  83 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, -1, "NOR3", 0x1C2001,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  84 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, 4, "XOR3", 0x1A1000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  85 */ {"U", 1, 1, 6078, -1, 8410, 23, 0, 4, "NXOR3", 0x1A1000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  86 */ {"U", 1, 1, 6078, -1, 78, 0, 0, 0, "BUF3A", 0x10002100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  87 */ {"U", 1, 1, 6078, -1, 79, 0, 0, 0, "INV3A", 0x10002100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  88 */ {"U", 1, 1, 6078, -1, 80, 0, 0, 0, "AND3A", 0x10004100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  89 */ {"U", 1, 1, 6078, -1, 81, 0, 0, 0, "NAND3A", 0x10004100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  90 */ {"U", 1, 1, 6078, -1, 82, 0, 0, 0, "OR3A", 0x10004100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  91 */ {"U", 1, 1, 6078, -1, 83, 0, 0, 0, "NOR3A", 0x10004100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  92 */ {"U", 1, 1, 6078, -1, 84, 0, 0, 0, "XOR3A", 0x10002100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  93 */ {"U", 1, 1, 6078, -1, 85, 0, 0, 0, "NXOR3A", 0x10002100,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /*  94 */ {"U", 1, 1, 6094, -1, 8520, 24, 0, 7, "JKFF", 0x2100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  95 */ {"U", 1, 1, 6094, -1, 8530, 24, 0, 6, "DFF", 0x2100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  96 */ {"U", 1, 1, 6096, -1, 8540, 25, 0, 7, "SRFF", 0x2100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  97 */ {"U", 1, 1, 6096, -1, 8550, 25, 0, 6, "DLTCH", 0x2100,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /*  98 */ {"U", 1, 1, 6098, -1, 8650, -1, 0, 1, "PULLUP", 0x102100,
               {0, 7, 9, 10, 11, 0, 0, 0, 0},
               {0, 19022, 19024, 19025, 19026, 0, 0, 0, 0}},
    /*  99 */ {"U", 1, 1, 6098, -1, 8650, -1, 0, 1, "PULLDN", 0x102100,
               {0, 7, 9, 10, 11, 0, 0, 0, 0},
               {0, 19022, 19024, 19025, 19026, 0, 0, 0, 0}},
    /* 100 */ {"U", 1, 1, 6100, -1, 8410, 26, 0, 2, "DLYLINE", 0x111000,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /* 101 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLAND", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 102 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLOR", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 103 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLXOR", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 104 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLNAND", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 105 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLNOR", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 106 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLNXOR", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 107 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLANDC", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 108 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLORC", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 109 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLXORC", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 110 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLNANDC", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 111 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLNORC", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 112 */ {"U", 1, 1, 6101, -1, 8410, 27, 0, -1, "PLNXORC", 0x244003,
               {0, 6, 7, 4, 18, 8, 9, 10, 11},
               {0, 19021, 19022, 19012, 19034, 19023, 19024, 19025, 19026}},
    /* 113 */ {"U", 1, 1, 6113, -1, 0, 28, 0, -1, "", 0x2C400C,
               {18, 6, 7, 4, 8, 10, 11, 0, 0},
               {19033, 19021, 19022, 19012, 19023, 19025, 19026, 0, 0}},
    /* 114 */ {"U", 1, 1, 6114, -1, 0, 29, 0, -1, "", 0x2C400C,
               {18, 6, 7, 4, 8, 10, 11, 0, 0},
               {19033, 19021, 19022, 19012, 19023, 19025, 19026, 0, 0}},
    /* 115 */ {"S", 0, 0, 6115, 115, 8630, 10, 0x1004000, 4, "S", 0,
               {0, 3, 0, 0, 0, 0, 0, 0, 0},
               {0, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /* 116 */ {"W", 0, 0, 6116, 116, 8640, 11, 0x1004000, 2, "W", 0,
               {27, 3, 0, 0, 0, 0, 0, 0, 0},
               {19035, 19001, 0, 0, 0, 0, 0, 0, 0}},
    /* 117 */ {"U", 1, 1, 6117, -1, 8410, -1, 0, -1, "STIM", 0x204010,
               {12, 13, 7, 14, 9, 10, 11, 87, 0},
               {19027, 19028, 19022, 19029, 19024, 19025, 19026, 19228, 0}},
    /* 118 */ {"U", 1, 1, 6118, -1, 8658, 30, 0, 3, "NBTG", 0,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /* 119 */ {"U", 1, 1, 6119, -1, 8658, 30, 0, 3, "PBTG", 0,
               {0, 6, 7, 8, 9, 10, 11, 0, 0},
               {0, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /* 120 */ {"U", 1, 1, 6120, -1, 8510, 22, 0, -1, "LOGICEXP", 0x244003,
               {15, 6, 7, 8, 9, 10, 11, 0, 0},
               {19030, 19021, 19022, 19023, 19024, 19025, 19026, 0, 0}},
    /* 121 */ {"U", 1, 1, 6121, -1, 8510, -1, 0, -1, "PINDLY", 0x248003,
               {16, 7, 8, 9, 10, 11, 0, 0, 0},
               {19031, 19022, 19023, 19024, 19025, 19026, 0, 0, 0}},
    /* 122 */ {"U", 1, 1, 6122, -1, 8510, -1, 0, -1, "CONSTRAINT", 0x42001,
               {17, 7, 9, 10, 11, 0, 0, 0, 0},
               {19032, 19022, 19024, 19025, 19026, 0, 0, 0, 0}},
    /* 123 */ {"K", 0, 0, 6123, 123, 0, 8, 0, 0, "K", 0x1000000,
               {21, 22, 3, 0, 0, 0, 0, 0, 0},
               {19006, 19007, 19002, 0, 0, 0, 0, 0, 0}},
    /* 124 */ {"U", 1, 1, 6124, -1, 8410, -1, 0, -1, "FSTIM", 0x202002,
               {7, 4, 9, 30, 10, 11, 0, 0, 0},
               {19022, 19012, 19024, 19036, 19025, 19026, 0, 0, 0}},
    /* 125 */ {"U", 2, 1, 6125, -1, 8410, -1, 0, 1, "DIGITAL LED", 0x10000,
               {0, 7, 9, 10, 11, 0, 0, 0, 0},
               {0, 19022, 19024, 19025, 19026, 0, 0, 0, 0}},
    /* 126 */ {"U", 2, 1, 0, -1, 0, -1, 0, 0, "", 0,
               {0, 0, 0, 0, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* 127 */ {"U", 2, 1, 6127, -1, 8651, -1, 0, 7, "SEVEN SEGMENT", 0,
               {0, 7, 9, 10, 11, 63, 0, 0, 0},
               {0, 19022, 19024, 19025, 19026, 19191, 0, 0, 0}},
    /* 128 */ {"U", 1, 1, 6128, -1, 8410, -1, 0, 1, "DIGITAL SWITCH", 0x100000,
               {0, 7, 9, 10, 11, 61, 90, 0, 0},
               {0, 19022, 19024, 19025, 19026, 19199, 19232, 0, 0}},
    /* 129 */ {"V", 0, 0, 6129, 1, 8410, -1, 0, 1, "ANALOG STATE", 0x100000,
               {2, 0, 0, 0, 0, 0, 0, 0, 0},
               {19044, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* 130 */ {"U", 1, 1, 6130, -1, 8410, -1, 0, 1, "DIGITAL STATE", 0x100000,
               {2, 7, 9, 10, 11, 0, 0, 0, 0},
               {19070, 19022, 19024, 19025, 19026, 0, 0, 0, 0}},
    /* 131 */ {"G", 0, 0, 6131, 31, 8490, -1, 0x4000, 4, "ZLFIofV", 0,
               {37, 36, 0, 0, 0, 0, 0, 0, 0},
               {19049, 19048, 0, 0, 0, 0, 0, 0, 0}},
    /* 132 */ {"F", 0, 0, 6131, 31, 8490, -1, 0x4000, 4, "ZLFIofI", 0,
               {37, 36, 0, 0, 0, 0, 0, 0, 0},
               {19049, 19048, 0, 0, 0, 0, 0, 0, 0}},
    /* 133 */ {"E", 0, 0, 6131, 31, 8490, -1, 0x4000, 4, "ZLFVofV", 0,
               {37, 36, 0, 0, 0, 0, 0, 0, 0},
               {19049, 19048, 0, 0, 0, 0, 0, 0, 0}},
    /* 134 */ {"H", 0, 0, 6131, 31, 8490, -1, 0x4000, 4, "ZLFVofI", 0,
               {37, 36, 0, 0, 0, 0, 0, 0, 0},
               {19049, 19048, 0, 0, 0, 0, 0, 0, 0}},
    /* 135 */ {"S", 0, 0, 6132, 135, 8470, -1, 0xC000, 2, "SAMPLE_AND_HOLD", 0,
               {38, 39, 40, 0, 0, 0, 0, 0, 0},
               {19051, 19185, 19052, 0, 0, 0, 0, 0, 0}},
    /* 136 */ {"X", 0, 0, 6144, 136, 8680, -1, 0, -1, "N_PORT", 0,
               {4, 0, 0, 0, 0, 0, 0, 0, 0},
               {19580, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* 137 */ {"Switch", 0, 0, 6134, -1, 8651, -1, 0x48000, 2, "ANIMATED SPST SWITCH", 0,
               {0, 61, 69, 70, 90, 0, 0, 0, 0},
               {0, 19199, 19230, 19231, 19232, 0, 0, 0, 0}},
    /* 138 */ {"Switch", 0, 0, 6135, -1, 8651, -1, 0x400000, 3, "ANIMATED SPDT SWITCH", 0,
               {0, 61, 69, 70, 90, 0, 0, 0, 0},
               {0, 19199, 19230, 19231, 19232, 0, 0, 0, 0}},
    /* 139 */ {"Switch", 0, 0, 6136, -1, 8651, -1, 0x800000, 4, "ANIMATED DPST SWITCH", 0,
               {0, 61, 69, 70, 90, 0, 0, 0, 0},
               {0, 19199, 19230, 19231, 19232, 0, 0, 0, 0}},
    /* 140 */ {"Light", 0, 0, 6137, -1, 8668, -1, 0x80000, 3, "ANIMATED TRAFFIC LIGHT", 0,
               {0, 62, 0, 0, 0, 0, 0, 0, 0},
               {0, 19218, 0, 0, 0, 0, 0, 0, 0}},
    /* 141 */ {"Led", 0, 0, 6138, -1, 8480, -1, 0x48000, 2, "ANIMATED ANALOG LED", 0,
               {0, 76, 77, 0, 0, 0, 0, 0, 0},
               {0, 19219, 0, 0, 0, 0, 0, 0, 0}},
    /* 142 */ {"Meter", 0, 0, 6139, -1, 8470, -1, 0x48000, 2, "ANIMATED METER", 0,
               {0, 65, 64, 74, 75, 73, 72, 89, 0},
               {0, 19220, 19221, 19222, 19223, 19224, 19225, 19229, 0}},
    /* 143 */ {"Bar", 0, 0, 6140, -1, 8470, -1, 0x48000, 2, "ANIMATED ANALOG BAR", 0,
               {0, 65, 64, 0, 0, 0, 0, 0, 0},
               {0, 19226, 19227, 0, 0, 0, 0, 0, 0}},
    /* 144 */ {"Relay", 0, 0, 6141, -1, 8490, -1, 0x100000, 4, "ANIMATED RELAY", 0,
               {0, 66, 91, 67, 68, 69, 70, 92, 0},
               {0, 19213, 19233, 19214, 19215, 19216, 19217, 19234, 0}},
    /* 145 */ {"Motor", 0, 0, 6142, -1, 8671, -1, 0x248000, 3, "ANIMATED DC MOTOR", 0,
               {0, 71, 78, 79, 0, 0, 0, 0, 0},
               {0, 19210, 19211, 19212, 0, 0, 0, 0, 0}},
    /* 146 */ {"Timer", 0, 0, 6143, -1, 8675, -1, 0, 4, "Timer", 0,
               {0, 80, 81, 82, 83, 84, 85, 0, 0},
               {0, 19192, 19193, 19195, 19196, 19197, 19198, 0, 0}},
};
// clang-format on

namespace {

// Default pin names: pin i of a type is named by the text with id class + i.
const MessageRow kCdPinNameRows[] = {
    {8420, "Collector"},
    {8421, "Base"},
    {8422, "Emitter"},
    {8430, "Drain"},
    {8431, "Gate"},
    {8432, "Source"},
    {8433, "Body"},
    {8450, "Drain"},
    {8451, "Gate"},
    {8452, "Source"},
    {8460, "Plus input"},
    {8461, "Minus input"},
    {8462, "VEE"},
    {8463, "Output"},
    {8464, "VCC"},
    {8470, "Plus"},
    {8471, "Minus"},
    {8480, "Anode"},
    {8481, "Cathode"},
    {8490, "Plus Output"},
    {8491, "Minus Output"},
    {8492, "Plus Input"},
    {8493, "Minus Input"},
    {8500, "Collector"},
    {8501, "Base"},
    {8502, "Emitter"},
    {8503, "Substrate"},
    {8520, "PREB"},
    {8521, "CLRB"},
    {8522, "CLKB"},
    {8523, "J"},
    {8524, "K"},
    {8525, "Q"},
    {8526, "QB"},
    {8530, "PREB"},
    {8531, "CLRB"},
    {8532, "CLK"},
    {8533, "D"},
    {8534, "Q"},
    {8535, "QB"},
    {8540, "PREB"},
    {8541, "CLRB"},
    {8542, "GATE"},
    {8543, "S"},
    {8544, "R"},
    {8545, "Q"},
    {8546, "QB"},
    {8550, "PREB"},
    {8551, "CLRB"},
    {8552, "GATE"},
    {8553, "D"},
    {8554, "Q"},
    {8555, "QB"},
    {8570, "In"},
    {8571, "Ref"},
    {8572, "Gnd"},
    {8573, "Convert"},
    {8574, "Status"},
    {8575, "Over-range"},
    {8580, "Out"},
    {8581, "Ref"},
    {8582, "Gnd"},
    {8590, "Analog"},
    {8591, "Reference"},
    {8592, "Digital"},
    {8600, "Analog"},
    {8601, "Low-level"},
    {8602, "High-level"},
    {8603, "Digital"},
    {8630, "Plus Output"},
    {8631, "Minus Output"},
    {8632, "Plus Control"},
    {8633, "Minus Control"},
    {8635, "A+"},
    {8636, "A-"},
    {8637, "B+"},
    {8638, "B-"},
    {8640, "Plus Output"},
    {8641, "Minus Output"},
    {8650, "Digital"},
    {8651, "A"},
    {8652, "B"},
    {8653, "C"},
    {8654, "D"},
    {8655, "E"},
    {8656, "F"},
    {8657, "G"},
    {8658, "Gate Node"},
    {8659, "Channel Node 1"},
    {8660, "Channel Node 2"},
    {8668, "Red"},
    {8669, "Yellow"},
    {8670, "Green"},
    {8671, "Plus"},
    {8672, "Minus"},
    {8673, "Velocity"},
    {8675, "ELAPSED"},
    {8676, "COUNT"},
    {8677, "LAST"},
    {8678, "RESET"},
};
// The count is taken from the array itself, so adding or removing a row needs no other edit.
constexpr int kCdPinNameRowCount = static_cast<int>(sizeof kCdPinNameRows / sizeof kCdPinNameRows[0]);

// Looks an id up in the rows above first and only then in the registered messages, so the default
// names work before RegisterComponentMessages has run. An id found in neither place gives "", so
// callers can copy the result without a null test.
const char* cd_PinNameText(int id) {
    for (int i = 0; i < kCdPinNameRowCount; ++i)
        if (kCdPinNameRows[i].id == id) return kCdPinNameRows[i].text;
    const char* text = GetMessageText(id);
    return text ? text : "";
}

// Only the address of this byte matters. AutoMacroShape hands it out as a marker that can't equal
// the address of a real shape.
char cd_SentinelShape;

}  // namespace

// Publishes the pin names to the general message table for users outside this code. The lookups
// here search the rows directly and don't depend on this call.
void RegisterComponentMessages() { RegisterMessages(kCdPinNameRows, kCdPinNameRowCount); }

// ---- lookups ---------------------------------------------------------------------

int FindComponentType(const char* name) {
    // A null name is answered like an unknown one, with -1.
    if (!name) return -1;
    // S_PORT is a second accepted spelling of the N_PORT type. It is tested apart because the
    // table holds a single name for each row.
    if (CompareNoCase(name, "S_PORT") == 0) return kTypeNPort;
    // The row index is the type number, so the order of the table is part of its meaning:
    // inserting a row in the middle would renumber the types after it. The comparison ignores case
    // and the first matching row wins.
    for (int row = 0; row < kComponentTypeCount; ++row)
        if (CompareNoCase(name, ComponentTypeTable[row].name) == 0) return row;
    return -1;
}

// Tells parts from mere wiring. Only shorts, grounds and jumpers are turned away here; any other
// type that IsValidComponentType accepts counts as a part.
bool IsRealPartType(int type) {
    return IsValidComponentType(type) && type != kTypeShort && type != kTypeGround && type != kTypeJumper;
}

// The test has to be against -1, because 0 is a model type in its own right: the Opamp row has
// modelType 0 and so has a model, while the Battery row has -1 and has none.
bool HasModelType(int type) {
    const ComponentType* row = GetComponentType(type);
    return row && row->modelType != -1;
}

// Chooses by the digital column: 1 means the timing model attribute, 0 and 2 the plain model
// attribute. A Diode (digital 0) gives the name of kAttrModel, a JKFF (digital 1) that of
// kAttrTimingModel. Null means that the type has no model.
const char* ModelAttributeName(int type) {
    const ComponentType* row = GetComponentType(type);
    if (!row || row->modelType == -1) return nullptr;
    return GetAttributeName(row->digital == 1 ? kAttrTimingModel : kAttrModel);
}

// Widens ModelAttributeName to macros and subcircuits. Their rows have modelType -1, yet their
// first standard attribute says what they refer to, so that one is returned. Other types without a
// model give null.
const char* ModelNameAttributeName(int type) {
    const ComponentType* row = GetComponentType(type);
    if (!row) return nullptr;
    if (row->modelType != -1) return ModelAttributeName(type);
    if (type == kTypeMacro || type == kTypeSubckt) return PrimaryAttributeName(type);
    return nullptr;
}

// The primary attribute is the one in slot 0. An id of 0 there means there is none, even when
// later slots are filled: the Opamp row starts 0, 3 and therefore gives null. An attribute with an
// empty name is also reported as null, so callers need one test only.
const char* PrimaryAttributeName(int type) {
    const ComponentType* row = GetComponentType(type);
    if (!row || row->attributeIds[0] == 0) return nullptr;
    const char* name = GetAttributeName(row->attributeIds[0]);
    return name && *name ? name : nullptr;
}

// Decides by the id rather than by the name as PrimaryAttributeName does, and also refuses the
// null type and the connector class, so the two functions need not agree for a type.
bool PrimaryAttributeExists(int type) {
    const ComponentType* row = GetComponentType(type);
    if (!row || type == kTypeNull || row->classCode == kClassConnector) return false;
    return IsStandardAttributeId(row->attributeIds[0]);
}

// An id of 0 is refused at once because 0 fills the unused slots and would otherwise match nearly
// any row.
bool IsStandardAttributeOfType(int type, int attributeId) {
    const ComponentType* row = GetComponentType(type);
    if (!row || attributeId == 0) return false;
    // All slots are searched, without stopping at the first 0, because a 0 can come before used
    // slots, as in the Opamp row 0, 3, 0.
    for (int slot = 0; slot < kTypeAttributeSlots; ++slot)
        if (row->attributeIds[slot] == attributeId) return true;
    return false;
}

// Builds "name:memo", or the name alone when the memo is missing or empty. The buffer is emptied
// before the definition is checked, so a null definition or an invalid type leaves an empty string
// and not old contents. The result is the caller's own buffer, and longer text is cut to its size.
char* GetComponentCaption(const ComponentDef* definition, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    if (!definition || !IsValidComponentType(definition->type)) return buffer;
    if (definition->memo && definition->memo[0])
        FormatBounded(buffer, size, "%s:%s", definition->Name(), definition->memo);
    else
        CopyTextBounded(buffer, definition->Name(), size);
    return buffer;
}

// ---- shapes ------------------------------------------------------------------------

namespace {

// Null object for the shape library: it knows no shapes and answers null or false, so the code
// below can ask for shape names without testing whether a library has been installed.
class cd_NoShapes final : public ShapeLibraryPort {
public:
    const char* ShapeName(const Shape*) override { return nullptr; }
    bool ShapeRect(const SchematicObject*, int32_t*) override { return false; }
    Shape* FindShapeInAllLibraries(const char*) override { return nullptr; }
    Shape* FindShapeByAlias(const char*) override { return nullptr; }
    Shape* FirstShape() override { return nullptr; }
    Shape* PlaceholderShape() override { return nullptr; }
};

PortSlot<ShapeLibraryPort, cd_NoShapes> cd_shapeLibrary{"ShapeLibraryPort", PortFill::kAtStartup};

}  // namespace

ShapeLibraryPort& ShapeLibraryServices() { return cd_shapeLibrary.Get(); }
// Passes on what the slot returns, so the caller can put that port back later.
ShapeLibraryPort* InstallShapeLibrary(ShapeLibraryPort* port) { return cd_shapeLibrary.Install(port); }

// The result is a marker to compare with and not an object: nothing may read through it or hand it
// to code that does. That is why SetShapeLink tests for it before asking the library for a name.
Shape* AutoMacroShape() { return reinterpret_cast<Shape*>(&cd_SentinelShape); }

// ---- component definitions -----------------------------------------------------------

namespace {

// These two types are the ones whose pins can carry an extra text after the name.
bool cd_IsMacroOrSubckt(int type) { return type == kTypeMacro || type == kTypeSubckt; }

// The kind letter a type accepts for a requested letter.
char cd_NormalizeKind(int type, char kind) {
    // The cases compare the lower-case letter, so 'D' for a macro gives 'd', and a letter the type
    // doesn't know falls back to its default: 'x' for a macro gives 'a'. The '?' is accepted for
    // subcircuits only, and a constraint has nothing but 'i' pins.
    char k = LowerChar(kind);
    switch (type) {
    case kTypeMacro: return k == 'a' || k == 'd' ? k : 'a';
    case kTypeSubckt: return k == 'a' || k == 'd' || k == '?' ? k : 'a';
    case kTypeLogicExp: return k == 'i' || k == 'o' ? k : 'i';
    case kTypeConstraint: return 'i';
    case kTypePinDelay: return k == 'e' || k == 'i' || k == 'o' || k == 'r' ? k : 'i';
    // Other types keep the letter exactly as given, including its case and including 0. A stored
    // letter of 0 makes the whole pin text count as empty, because the readers test the first
    // byte.
    default: return kind;
    }
}

// Bytes of a stored pin text: letter, name, NUL and, with an extra text, the
// extra text and its NUL.
bool cd_HasExtra(int type, const char* text) {
    // The case of the letter is the only sign that a second string follows the name. Reading on
    // after a lower-case letter would run past the end of the stored text.
    return (type == kTypeMacro || type == kTypeSubckt) && HasCharClass(text[0], CC_UPPER);
}

// Counts every byte to be copied, the NULs included. For a macro pin with letter 'a' and name "IN"
// that is 1 + 2 + 1 = 4; with letter 'A' and the extra text "5V" it is 4 + 2 + 1 = 7.
size_t cd_StoredTextSize(int type, const char* text) {
    // An empty text is just its NUL. Without this exit, the strlen below would start behind the
    // terminator.
    if (!text[0]) return 1;
    size_t n = 1 + std::strlen(text + 1) + 1;
    if (cd_HasExtra(type, text)) n += std::strlen(text + n) + 1;
    return n;
}

// Leaves the pin with an empty text and no heap block, so calling it again on the same pin does
// nothing more. The position fields are not touched.
void cd_FreePinText(ComponentPin& pin) {
    if (pin.heapText) MemFree(pin.heapText);
    pin.heapText = nullptr;
    std::memset(pin.inlineText, 0, sizeof pin.inlineText);
}

// Stores `size` bytes of text as the pin's text (inline when they fit).
int cd_StorePinText(ComponentPin& pin, const char* bytes, size_t size) {
    // The new block is obtained and filled before the old text is released, so on kResultNoMemory
    // the pin still has its former text. The bytes must not belong to this same pin: a short text
    // is copied only after the old one has been freed and zeroed.
    char* heap = nullptr;
    // The size includes the terminators, so a text that fills the inline array to its last byte
    // still needs no heap block.
    if (size > sizeof pin.inlineText) {
        heap = static_cast<char*>(MemAlloc(size));
        if (!heap) return kResultNoMemory;
        std::memcpy(heap, bytes, size);
    }
    // From here on nothing can fail. Exactly one of the two places is filled: either heapText is
    // set, or it stays null and the inline array holds the text.
    cd_FreePinText(pin);
    if (heap)
        pin.heapText = heap;
    else
        std::memcpy(pin.inlineText, bytes, size);
    return kOk;
}

}  // namespace

// Sets up a fresh record. The pins and memo pointers are overwritten without being freed, so a
// definition already in use has to go through Clear instead, or its blocks are lost.
void ComponentDef::Init() {
    // The pool header stays: a pool record is already linked when it is set up.
    type = 0;
    mask = 0;
    // A fresh definition starts with -1 here, whereas Clear writes 0, so code that tests the group
    // has to expect both values.
    groupId = -1;
    data1 = data2 = 0;
    memo = nullptr;
    std::memset(labelOffsets, 0, sizeof labelOffsets);
    pinCount = 0;
    workMark = 0;
    name.Clear();
    pins = nullptr;
    shapeName.Clear();
    shapeLink = nullptr;
    std::memset(autoRect, 0, sizeof autoRect);
    cost = power = 0.0;
    menuCommandId = 0;
    packageMark = 0;
    defaultOrientation = 0;
}

// Releases what the definition owns and can be repeated, since the pointers are nulled. Plain
// values such as labelOffsets, autoRect, cost and menuCommandId are left alone; CopyDefinition
// overwrites them afterwards.
void ComponentDef::Clear() {
    // The pin texts go before the array, because long texts are separate heap blocks reachable
    // only through their pin records.
    for (int i = 0; pins && i < pinCount; ++i) cd_FreePinText(pins[i]);
    if (pins) MemFree(pins);
    pins = nullptr;
    pinCount = 0;
    name.Clear();
    FreeString(&memo);
    memo = nullptr;
    shapeName.Clear();
    type = 0;
    mask = 0;
    groupId = 0;
    data1 = data2 = 0;
    // Only the link is dropped. The shape itself is not owned by the definition and is not freed.
    shapeLink = nullptr;
}

// Given to the pool by InitPool as the routine for a record that goes away. It releases the
// contents only; the record's own memory is left to the pool.
void ComponentDef::Destroy(PoolItem* item) {
    if (item) static_cast<ComponentDef*>(item)->Clear();
}

// Registers both the record type and Destroy, so that pool records have their names, memo and pin
// texts released. A null pool is ignored.
void ComponentDef::InitPool(ObjectPool* pool) {
    if (!pool) return;
    pool->Init();
    pool->Holds<ComponentDef, &ComponentDef::Destroy>();
}

// The class is the text id of pin 0 for ordinary types and selects the naming and counting rules
// below. The result is 0 for a type without a row, and also for rows whose class is 0, such as K.
int ComponentDef::ClassCode() const {
    const ComponentType* row = TypeRow();
    return row ? row->classCode : 0;
}

// Hands back the name as stored, not the pointer that was passed in.
const char* ComponentDef::SetName(const char* text) {
    name.Set(text);
    return Name();
}

// Null removes the memo and frees it, while any other text, an empty one included, goes through
// SetString.
const char* ComponentDef::SetMemo(const char* text) {
    if (!text) {
        FreeString(&memo);
        memo = nullptr;
        return "";
    }
    SetString(&memo, text);
    return Memo();
}

// Keeps the link and the shape name in step. Linking null drops the link but leaves the name, so
// the definition still records which shape it wants.
void ComponentDef::SetShapeLink(Shape* shape) {
    shapeLink = shape;
    if (!shape) return;
    // The marker has to be caught first, since it is not a real shape that the library could look
    // at.
    if (shape == AutoMacroShape()) {
        shapeName.Set(kAutoMacroShapeName);
    } else if (const char* name = ShapeLibraryServices().ShapeName(shape)) {
        // When the library has no name for the shape, the old name stays, although the link has
        // already changed.
        shapeName.Set(name);
    }
}

// The rectangle is kept in 16 bits, so each coordinate has to lie within -32768 to 32767 to be
// stored unchanged.
void ComponentDef::SetAutoRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    autoRect[0] = static_cast<int16_t>(left);
    autoRect[1] = static_cast<int16_t>(top);
    autoRect[2] = static_cast<int16_t>(right);
    autoRect[3] = static_cast<int16_t>(bottom);
}

// ---- pins ----

int ComponentDef::ResizePins(int n) {
    // The count is kept in a 16-bit field, so a larger number is refused here instead of being cut
    // off by the casts below.
    if (n < 0 || n > INT16_MAX) return kResultMissingParam;
    // Without an array the old count is taken as 0, whatever pinCount says, so the code below
    // can't read records that don't exist.
    int old = pins ? pinCount : 0;
    if (n == old) return kOk;
    if (n == 0) {
        for (int i = 0; i < old; ++i) cd_FreePinText(pins[i]);
        MemFree(pins);
        pins = nullptr;
        pinCount = 0;
        return kOk;
    }
    if (n < old) {
        // The texts of the dropped pins have to go while their records can still be reached; after
        // the array shrinks nothing points to them.
        for (int i = n; i < old; ++i) cd_FreePinText(pins[i]);
        // Shrinking in place is enough should the smaller block not come.
        void* field = pins;
        if (ReallocBlock(&field, static_cast<size_t>(n) * sizeof(ComponentPin)))
            pins = static_cast<ComponentPin*>(field);
        // The count is lowered whether or not the block was reallocated, so the freed records at
        // the end are out of use in both cases.
        pinCount = static_cast<int16_t>(n);
        return kOk;
    }
    void* field = pins;
    // The bytes beyond the old size are zeroed, which gives each new pin an empty text, no heap
    // block and position 0,0. On failure neither pins nor pinCount has been changed.
    if (!ResizeZeroed(&field, static_cast<size_t>(n) * sizeof(ComponentPin),
                      static_cast<size_t>(old) * sizeof(ComponentPin)))
        return kResultNoMemory;
    pins = static_cast<ComponentPin*>(field);
    // Only a first allocation spreads the pins out, two units apart in y: three pins get 0, 2 and
    // 4. Pins added to an existing array stay at 0,0 until the caller places them.
    if (old == 0)
        for (int i = 0; i < n; ++i) pins[i].y = static_cast<int16_t>(2 * i);
    pinCount = static_cast<int16_t>(n);
    return kOk;
}

// Builds letter, name and optional extra text as one run of bytes and stores it through
// cd_StorePinText. The definition's type must be set first, as it decides which letters are
// accepted and whether an extra text is kept. A null name counts as empty, and if memory runs out
// the pin keeps its former text.
int ComponentDef::SetPin(int i, char kind, const char* pinName, const char* extra) {
    if (!pins || i < 0 || i >= pinCount) return kResultMissingParam;
    if (!pinName) pinName = "";
    bool hasExtra = extra && extra[0];
    char letter = cd_NormalizeKind(type, kind);
    // For macros and subcircuits the caller's case is ignored: a 'D' passed without an extra text
    // is stored as 'd', because an upper-case letter would send the readers looking for a second
    // string that isn't there.
    if (cd_IsMacroOrSubckt(type)) letter = hasExtra ? UpperChar(letter) : LowerChar(letter);
    // A letter in upper case announces an extra text; other types keep no extra.
    bool storeExtra = hasExtra && cd_IsMacroOrSubckt(type);
    size_t nameLength = std::strlen(pinName);
    // For a macro pin 'a' named "IN" with the extra text "5V" this gives 1 + 2 + 1 + 3 = 7, the
    // same number cd_StoredTextSize finds when it reads the bytes back.
    size_t size = 1 + nameLength + 1 + (storeExtra ? std::strlen(extra) + 1 : 0);
    char local[64];
    // Texts of up to 64 bytes are put together on the stack; longer ones take a heap block for the
    // moment, freed at the end once the pin has its own copy.
    char* bytes = size <= sizeof local ? local : static_cast<char*>(MemAlloc(size));
    if (!bytes) return kResultNoMemory;
    bytes[0] = letter;
    std::memcpy(bytes + 1, pinName, nameLength + 1);
    // The offset skips the letter, the name and the name's NUL, so the extra text starts right
    // behind them.
    if (storeExtra) std::memcpy(bytes + 2 + nameLength, extra, std::strlen(extra) + 1);
    int rc = cd_StorePinText(pins[i], bytes, size);
    if (bytes != local) MemFree(bytes);
    return rc;
}

// An index out of range or a missing array gives "" and not null, which lets the functions below
// test the first byte without checks of their own. The pointer leads into the pin and goes stale
// once the pin's text or the pin array changes.
const char* ComponentDef::PinText(int i) const {
    if (!pins || i < 0 || i >= pinCount) return "";
    return pins[i].Text();
}

// Gives 0 for an empty pin text and for an index out of range.
char ComponentDef::PinKind(int i) const { return PinText(i)[0]; }

bool ComponentDef::PinHasExtraText(int i) const { return cd_HasExtra(type, PinText(i)); }

// Steps over the letter, the name and its NUL: with 'A', "IN" and "5V" the extra text begins at
// offset 4. Pins without the upper-case mark give "".
const char* ComponentDef::PinExtraText(int i) const {
    if (!PinHasExtraText(i)) return "";
    const char* text = PinText(i);
    return text + 1 + std::strlen(text + 1) + 1;
}

// Counts like cd_StoredTextSize but leaves out the final NUL. 'a' with "IN" gives 3, and 'A' with
// "IN" and "5V" gives 6, where the NUL between the two strings is included.
int ComponentDef::PinTextLength(int i) const {
    const char* text = PinText(i);
    if (!text[0]) return 0;
    size_t n = 1 + std::strlen(text + 1);
    if (PinHasExtraText(i)) n += 1 + std::strlen(text + n + 1);
    return static_cast<int>(n);
}

// Names a pin by the class of its type: stored text for macro-like types, fixed texts for ordinary
// parts, computed names for digital ones. The index is checked against pinCount only for the macro
// class, so callers have to keep it in range for the others. An unknown type or a negative index
// gives an empty name.
const char* ComponentDef::GetPinName(int i, char* buffer, size_t size) const {
    if (!buffer || size == 0) return "";
    buffer[0] = 0;
    // Larger buffers are not used beyond kPinNameSize, so a name comes out the same length for
    // every caller with at least that much room.
    if (size > kPinNameSize) size = kPinNameSize;
    const ComponentType* row = TypeRow();
    if (!row || i < 0) return buffer;
    const int cls = row->classCode;
    switch (cls) {
    // Connector pins are lettered, so pin 0 is "PinA" and pin 1 is "PinB".
    case kClassConnector: FormatBounded(buffer, size, "Pin%c", 'A' + i); return buffer;
    case kClassMacro:
        if (!pins || i >= pinCount)
            CopyTextBounded(buffer, "????", size);
        else
            CopyTextBounded(buffer, pins[i].Text()[0] ? pins[i].Text() + 1 : "", size);
        return buffer;
    // The first six pins have fixed texts and the rest are data outputs numbered downwards. With
    // 14 pins, pin 6 is Out7 (14 - 6 - 1) and pin 13 is Out0. A single output, 7 pins in all, is
    // called "Out" without a number.
    case kClassAdc:
        if (i <= 5)
            CopyTextBounded(buffer, cd_PinNameText(cls + i), size);
        else if (pinCount == 7)
            CopyTextBounded(buffer, "Out", size);
        else
            FormatBounded(buffer, size, "Out%d", pinCount - i - 1);
        return buffer;
    // Works as for the ADC but with three fixed pins. With 11 pins, pin 3 is In7 and pin 10 is
    // In0; with 4 pins the single input is plain "In".
    case kClassDac:
        if (i <= 2)
            CopyTextBounded(buffer, cd_PinNameText(cls + i), size);
        else if (pinCount == 4)
            CopyTextBounded(buffer, "In", size);
        else
            FormatBounded(buffer, size, "In%d", pinCount - i - 1);
        return buffer;
    // Each port has two pins, plus before minus: pins 0 to 3 are 1P, 1M, 2P and 2M. Both formats
    // take the same single number, so either can be chosen at run time.
    case kClassNPort: FormatBounded(buffer, size, i % 2 == 0 ? "%dP" : "%dM", i / 2 + 1); return buffer;
    case kClassDigital: break;
    // The name is the text with id class + index: pin 1 of an NPN is 8420 + 1, "Base". The ids of
    // different classes lie close together, so an index past the last pin could pick up another
    // class's text: class 8630 with index 5 reaches 8635, "A+".
    default:
        // Rows without a class (the reserved rows and K) have no pin names.
        if (cls > 0) CopyTextBounded(buffer, cd_PinNameText(cls + i), size);
        return buffer;
    }
    // The stimulus types have outputs only, numbered downwards, unlike the outputs in the walk
    // below: with 4 pins, pin 0 is Out3 and pin 3 is Out0.
    if (type == kTypeStim || type == kTypeFstim) {
        FormatBounded(buffer, size, "Out%d", pinCount - i - 1);
        return buffer;
    }
    // Walk the layout from pin 0: the name of a pin depends on how many inputs,
    // enables and outputs came before it.
    const uint32_t f = row->digitalFlags;
    // Fewer than one data input is treated as one, so the walk reaches the outputs even when data1
    // hasn't been set.
    const int d = data1 < 1 ? 1 : data1;
    int inputs = 0;
    bool outputs = false, enable = false;
    // Every pin before the wanted one is classified too, but only the last step writes a name.
    // With data inputs, an enable, one output and data1 = 3, pins 0 to 4 come out as In0, In1,
    // In2, Enable, Out.
    for (int p = 0; p <= i; ++p) {
        const bool last = p == i;
        buffer[0] = 0;
        // With a layout of numbered outputs alone there are no inputs to pass, so pin 0 is already
        // an output.
        if ((f & kDigLayoutMask) == kDigNumberedOutputs) outputs = true;
        if ((f & kDigOneInput) && p == 0) {
            if (last) CopyTextBounded(buffer, "In", size);
            inputs = 1;
            outputs = true;
        } else if ((f & kDigTwoInputs) && (p == 0 || p == 1)) {
            // Fixed pairs count from 1 (In1, In2), while the data inputs in the next branch count
            // from 0.
            if (last) FormatBounded(buffer, size, "In%d", p + 1);
            inputs = 2;
            if (p == 1) outputs = true;
        } else if ((f & kDigDataInputs) && p < d) {
            if (last) {
                if (d == 1)
                    CopyTextBounded(buffer, "In", size);
                else
                    FormatBounded(buffer, size, "In%d", p);
            }
            inputs = p + 1;
            // The outputs start only behind the last data input. Until then the enable and output
            // branches stay closed.
            if (p + 1 == d) outputs = true;
        } else if ((f & kDigEnable) && outputs && !enable) {
            if (last) CopyTextBounded(buffer, "Enable", size);
            // Remembering the enable makes it apply to one pin only; the pins after it fall
            // through to the output branches. It is also counted into inputs, which is what the
            // output numbers are measured from.
            enable = true;
            inputs = p + 1;
        } else if (((f & kDigOneOutput) && outputs) || f == kDigOneOutput) {
            if (last) CopyTextBounded(buffer, "Out", size);
        } else if ((f & kDigNumberedOutputs) && outputs) {
            // Numbers count from the first pin after the inputs: with 4 data inputs and no enable,
            // pin 4 is Out0 and pin 5 is Out1.
            if (last) FormatBounded(buffer, size, "Out%d", p - inputs);
        }
    }
    return buffer;
}

// Compares with the names from GetPinName, so default and computed names are found as well as
// stored ones. Case is ignored and the first match wins. Names are compared as cut to
// kPinNameSize, and -1 means not found.
int ComponentDef::FindPinByName(const char* text) const {
    if (!text) return -1;
    char pinName[kPinNameSize];
    for (int i = 0; i < pinCount; ++i)
        if (CompareNoCase(GetPinName(i, pinName, sizeof pinName), text) == 0) return i;
    return -1;
}

// The number of pins that the type and its data1 and data2 call for, which can differ from
// pinCount. The result -1 means that the data are out of range or the type has no row;
// FitPinsToType relies on that.
int ComponentDef::ExpectedPinCount() const {
    const ComponentType* row = TypeRow();
    if (!row) return -1;
    // A fixed number in the table settles it. There -1 means that the count varies and has to be
    // worked out from the class and data.
    if (row->pinCount != -1) return row->pinCount;
    const uint32_t f = row->digitalFlags;
    switch (row->classCode) {
    case kClassDigital:
        if (f & kDigNumberedOutputs) {
            // With inputs present both numbers must be positive and are added: 4 inputs and 3
            // outputs give 7. Without inputs, data2 alone is the pin count and has to be from 1 to
            // 32.
            if (f & kDigInputMask) return data1 > 0 && data2 > 0 ? data1 + data2 : -1;
            return data2 >= 1 && data2 <= 32 ? data2 : -1;
        }
        if (f & kDigOneOutput) {
            // The pins that aren't inputs proper: the output, plus the enable where there is one.
            // Three data inputs give 4 pins without an enable and 5 with it.
            const int b = (f & kDigEnable) ? 2 : 1;
            if (f & kDigOneInput) return b + 1;
            if (f & kDigTwoInputs) return b + 2;
            if (f & kDigDataInputs) return data1 > 0 ? data1 + b : -1;
        }
        return 0;
    // These pins are listed one by one in the definition, so whatever number it has is right.
    case kClassMacro: return pinCount;
    // Six fixed pins plus one for each bit: data1 = 8 gives 14. GetPinName counts on the same six.
    case kClassAdc: return data1 >= 1 && data1 <= 32 ? data1 + 6 : -1;
    // Three fixed pins plus the bits, so data1 = 8 gives 11.
    case kClassDac: return data1 >= 1 && data1 <= 32 ? data1 + 3 : -1;
    case kClassNPort: return 2 * data1;
    default: return 0;
    }
}

// Brings the pin array in line with the type. It returns 0 when the data gave a count and 1 when
// they did not, and 1 is returned even after a repair, so the caller learns that data1 and data2
// may have been replaced.
int ComponentDef::FitPinsToType(bool allowFix) {
    int n = ExpectedPinCount();
    if (n != -1) {
        // Pins that remain keep their texts and positions; only the end of the array is cut or
        // extended.
        if (n != pinCount) ResizePins(n);
        return 0;
    }
    if (!allowFix) return 1;
    // Tries the smallest values that give a count, in the order (0,0), (1,0), (0,1), (1,1) for
    // data1 and data2. An ADC with data1 = 40 fails at 0 and is accepted at data1 = 1, which
    // leaves it with 7 pins.
    for (int d2 = 0; d2 <= 1; ++d2) {
        for (int d1 = 0; d1 <= 1; ++d1) {
            data1 = static_cast<int16_t>(d1);
            data2 = static_cast<int16_t>(d2);
            n = ExpectedPinCount();
            if (n != -1) {
                ResizePins(n);
                return 1;
            }
        }
    }
    // Reached for a type without a row, since with both values at 1 every class above yields a
    // count. The pins are left as they are.
    data1 = 2;
    data2 = 1;
    return 1;
}

// Special types come first, because their class code alone doesn't give their number of inputs.
// The rest follow the same flags as ExpectedPinCount, with the enable counted as an input.
int ComponentDef::CountInputPins() const {
    const ComponentType* row = TypeRow();
    if (!row) return 0;
    switch (type) {
    case kTypeReserved113: return data1 + data2 + 1;
    case kTypeReserved114: return data1 + 2 * data2 + 2;
    case kTypeNbtg:
    case kTypePbtg: return 3;
    case kTypeDigitalLed: return 1;
    case kTypeSevenSegment: return 7;
    default: break;
    }
    const uint32_t f = row->digitalFlags;
    switch (row->classCode) {
    case kClassDigital:
        // Without input flags these types only drive pins, so the answer is 0 and not data1.
        if (f & kDigNumberedOutputs) return (f & kDigInputMask) ? data1 : 0;
        if (f & kDigOneOutput) {
            // The enable is driven from outside like the inputs: two fixed inputs with an enable
            // give 3.
            const int e = (f & kDigEnable) ? 1 : 0;
            if (f & kDigOneInput) return e + 1;
            if (f & kDigTwoInputs) return e + 2;
            if (f & kDigDataInputs) return data1 + e;
        }
        return 0;
    // For a pin delay the 'r' pins are added to the 'i' pins that data1 stands for; 'e' pins are
    // not counted. SyncDataFromPins has to have run after the last change of pin letters for data1
    // to be right.
    case kClassMacro: return type == kTypePinDelay ? data1 + CountPinsOfKind('r') : data1;
    case kClassAdc:
    case kClassDac: return data1;
    // Both flip-flop classes list five inputs before Q and QB: ids 8520 to 8524 and 8540 to 8544.
    case 8520:
    case 8540: return 5;
    // Here four inputs come before Q and QB: ids 8530 to 8533 and 8550 to 8553.
    case 8530:
    case 8550: return 4;
    default: return 0;
    }
}

// Counts the single pin of a pull-up or pull-down as an input, where CountInputPins gives 0 for
// their class.
int ComponentDef::GetInputPinCount() const {
    if (type == kTypePullUp || type == kTypePullDown) return 1;
    return CountInputPins();
}

// Kind letters are counted for logic expressions and pin delays only; other types give 0 even if a
// pin has the letter. The comparison is exact, and cd_NormalizeKind stores these letters in lower
// case.
int ComponentDef::CountPinsOfKind(char kind) const {
    if (type != kTypeLogicExp && type != kTypePinDelay) return 0;
    int n = 0;
    for (int i = 0; i < pinCount; ++i)
        if (PinKind(i) == kind) ++n;
    return n;
}

// For these types the pin list is the source and data1 and data2 are derived from it. Call this
// after adding, removing or changing pins, because CountInputPins and PindlyPinPair work from
// data1. Other types keep their data.
void ComponentDef::SyncDataFromPins() {
    if (type == kTypeLogicExp || type == kTypePinDelay) {
        data1 = static_cast<int16_t>(CountPinsOfKind('i'));
        data2 = static_cast<int16_t>(CountPinsOfKind('o'));
    } else if (type == kTypeConstraint) {
        // All pins of a constraint are inputs, so the pin count can be taken over directly.
        data1 = pinCount;
        data2 = 0;
    }
}

// Puts the pins in the order i, r, e, o, which PindlyPinPair takes for granted. The order o, i, e,
// i becomes i, i, e, o, with the two inputs still in their old sequence. Other types are left
// alone.
void ComponentDef::SortPinsByKind() {
    if ((type != kTypeLogicExp && type != kTypePinDelay) || !pins || pinCount < 2) return;
    auto rank = [](char k) { return k == 'o' ? 3 : k == 'e' ? 2 : k == 'r' ? 1 : 0; };
    // Insertion sort keeps pins of equal rank in their order; pin records move
    // whole, so each keeps its own text block.
    for (int i = 1; i < pinCount; ++i) {
        ComponentPin moving = pins[i];
        int r = rank(moving.Text()[0]);
        int j = i;
        // The strict comparison keeps equal ranks in order: a pin stops behind the last one of its
        // own kind.
        while (j > 0 && rank(pins[j - 1].Text()[0]) > r) {
            pins[j] = pins[j - 1];
            --j;
        }
        pins[j] = moving;
    }
}

// Finds the output that belongs to an input, or the reverse, from position alone. The pins must be
// sorted by SortPinsByKind and data1 must be in step; the index has to be that of an 'i' or 'o'
// pin, since any other pin is treated as an output.
void ComponentDef::PindlyPinPair(int i, int* input, int* output) const {
    const int r = CountPinsOfKind('r');
    const int e = CountPinsOfKind('e');
    const int d = data1;
    int in, out;
    if (PinKind(i) == 'i') {
        in = i;
        // The outputs start behind all inputs, 'r' and 'e' pins. With 2 inputs, one 'r' and one
        // 'e', input 1 belongs to pin 1 + 1 + 2 + 1 = 5, and from pin 5 the other branch gets back
        // to 1.
        out = r + e + d + i;
    } else {
        in = i - r - e - d;
        out = i;
    }
    // Either pointer may be null when the caller needs only one side.
    if (input) *input = in;
    if (output) *output = out;
}

// Later pins move down by one, so indexes above the deleted pin change. data1 and data2 are not
// adjusted here; that is left to SyncDataFromPins.
int ComponentDef::DeletePin(int i) {
    if (!pins || i < 0 || i >= pinCount) return kResultMissingParam;
    cd_FreePinText(pins[i]);
    std::memmove(&pins[i], &pins[i + 1], static_cast<size_t>(pinCount - i - 1) * sizeof(ComponentPin));
    // After the move the last record is still a copy of the one before it, including its heap
    // pointer. Zeroing it keeps ResizePins from freeing a text that the moved pin still uses.
    std::memset(&pins[pinCount - 1], 0, sizeof(ComponentPin));
    return ResizePins(pinCount - 1);
}

// Makes deep copies: each pin gets its own text, and positions are taken over too. When one text
// can't be stored the remaining pins are still copied and an error is returned, so after a failure
// the result is partial.
int ComponentDef::CopyPinsFrom(const ComponentDef& other) {
    if (&other == this) return kOk;
    int rc = ResizePins(other.pins ? other.pinCount : 0);
    if (rc != kOk) return rc;
    for (int i = 0; i < pinCount; ++i) {
        const ComponentPin& from = other.pins[i];
        ComponentPin& to = pins[i];
        to.x = from.x;
        to.y = from.y;
        to.nameX = from.nameX;
        to.nameY = from.nameY;
        const char* text = from.Text();
        // The length has to be worked out with the source's type, because that decides whether a
        // second string follows. The bytes are copied as they stand, without passing through
        // cd_NormalizeKind again.
        int result = cd_StorePinText(to, text, cd_StoredTextSize(other.type, text));
        if (result != kOk) rc = result;
    }
    return rc;
}

// Copies everything but the pool's own record data, which stays with the target. A failure doesn't
// stop the copying: the other fields are still taken over and an error is returned, so the target
// may then be incomplete.
int ComponentDef::CopyDefinition(const ComponentDef& source, bool clearFirst) {
    if (&source == this) return kOk;
    // Without clearing, the fields below are still all replaced; the old blocks are then released
    // or reused one by one.
    if (clearFirst) Clear();
    int rc = kOk;
    type = source.type;
    mask = source.mask;
    groupId = source.groupId;
    data1 = source.data1;
    data2 = source.data2;
    if (source.memo) {
        if (!SetString(&memo, source.memo)) rc = kResultNoMemory;
    } else {
        FreeString(&memo);
        memo = nullptr;
    }
    std::memcpy(labelOffsets, source.labelOffsets, sizeof labelOffsets);
    workMark = source.workMark;
    name.Set(source.name.text());
    // A source text with no text in the copy can only mean that the copy could not be made, and it
    // is reported as lack of memory. A missing name in the source is no error.
    if (source.name.text() && !name.text()) rc = kResultNoMemory;
    shapeName.Set(source.shapeName.text());
    if (source.shapeName.text() && !shapeName.text()) rc = kResultNoMemory;
    // The pointer is shared and set directly. SetShapeLink would ask the library for the name
    // again, but the name has already been copied above.
    shapeLink = source.shapeLink;
    std::memcpy(autoRect, source.autoRect, sizeof autoRect);
    cost = source.cost;
    power = source.power;
    menuCommandId = source.menuCommandId;
    packageMark = source.packageMark;
    defaultOrientation = source.defaultOrientation;
    int pinResult = CopyPinsFrom(source);
    return pinResult != kOk ? pinResult : rc;
}

// Exchanges the contents through a third definition, so both records stay at their addresses and
// pointers to them remain valid.
int ComponentDef::SwapDefinitions(ComponentDef& a, ComponentDef& b) {
    if (&a == &b) return kOk;
    ComponentDef temp;
    int rc = temp.CopyDefinition(a, true);
    if (rc != kOk) return rc;  // nothing changed yet
    rc = a.CopyDefinition(b, true);
    // Carried out even when the copy into a failed, so that b still receives the old contents of
    // a. The first error is the one returned.
    int rc2 = b.CopyDefinition(temp, true);
    return rc != kOk ? rc : rc2;
}

// Compares the stored names as sets with repeats, ignoring order, case and kind letters. For types
// whose pins have no stored text, all names are empty and an equal count is enough.
bool ComponentDef::SamePinNames(const ComponentDef& other) const {
    if (pinCount != other.pinCount) return false;
    if (pinCount <= 0) return true;
    bool* used = static_cast<bool*>(MemAllocZero(static_cast<size_t>(pinCount) * sizeof(bool)));
    // When the marks can't be allocated the answer is "different".
    if (!used) return false;
    bool same = true;
    for (int i = 0; i < pinCount && same; ++i) {
        const char* mine = PinText(i)[0] ? PinText(i) + 1 : "";
        int match = -1;
        for (int j = 0; j < other.pinCount; ++j) {
            const char* theirs = other.PinText(j)[0] ? other.PinText(j) + 1 : "";
            // Each pin of the other side can be matched once only. With A, A, B against A, B, B
            // the second A finds no unused partner and the result is false.
            if (!used[j] && CompareNoCase(mine, theirs) == 0) {
                match = j;
                break;
            }
        }
        if (match < 0)
            same = false;
        else
            used[match] = true;
    }
    MemFree(used);
    return same;
}

// Takes the name and the nodes from a subcircuit header: token 0 is the keyword, token 1 the name,
// and the nodes follow. "X AMP IN+ IN- OUT PARAMS: G=1" after such a keyword scheme gives one pin
// for each token from position 2 up to the first section word.
int ComponentDef::SetPinsFromSubcktLine(const char* line) {
    StringArray tokens;
    // Name mode: node names such as IN+ and IN- are one token each.
    int rc = tokens.SplitLine(line, kSplitNames);
    if (rc != kOk) return rc;
    const int count = tokens.TokenCount();
    if (count < 2) return kResultMissingParam;
    int n = 0;
    // A first pass only counts, so the array is resized once. The nodes end at the first section
    // word, and commas standing alone are separators, not pins.
    for (int t = 2; t < count; ++t) {
        const char* token = tokens.Token(t);
        if (CompareNoCase(token, "OPTIONAL:") == 0 || CompareNoCase(token, "PARAMS:") == 0 ||
            CompareNoCase(token, "TEXT:") == 0)
            break;
        if (std::strcmp(token, ",") != 0) ++n;
    }
    // The name is set before the resize, so it has changed even if the pins then can't be
    // allocated.
    SetName(tokens.Token(1));
    rc = ResizePins(n);
    if (rc != kOk) return rc;
    int j = 0;
    // Running until n pins are set stops this pass before the section word, and t stays within the
    // tokens because the first pass counted the same ones.
    for (int t = 2; j < n; ++t) {
        const char* token = tokens.Token(t);
        if (std::strcmp(token, ",") == 0) continue;
        // Kind 0 asks for the type's default letter, 'a' for a subcircuit, so the type must be set
        // before this call. A type without a default would store the 0 and its pin texts would
        // read as empty. The null extra text drops any that a pin had.
        int result = SetPin(j++, 0, token, nullptr);
        if (result != kOk) rc = result;
    }
    return rc;
}

// ---- comparing definitions --------------------------------------------------------

namespace {

// All automatic macro shapes compare as one name, whatever shapeName holds.
const char* cd_ComparedShapeName(const ComponentDef* d) {
    return d->IsAutoMacro() ? kAutoMacroShapeName : d->ShapeName();
}

}  // namespace

// Returns 1 for different and 0 for equal. It compares what affects drawing and connecting: type,
// shape, data and pins. Name, memo, cost, power and the positions of pin names are left out. Null
// counts as different, and so does a second definition without a shape link, which makes the order
// of the arguments matter.
int DefinitionsDiffer(const ComponentDef* a, const ComponentDef* b) {
    if (!a || !b || !b->shapeLink) return 1;
    if (a->type != b->type) return 1;
    // Shapes are compared by name and not by pointer, and here upper and lower case do differ.
    if (std::strcmp(cd_ComparedShapeName(a), cd_ComparedShapeName(b)) != 0) return 1;
    // Equal pin counts are settled here, so the loop below can use one index for both sides.
    if (a->data1 != b->data1 || a->data2 != b->data2 || a->pinCount != b->pinCount) return 1;
    // Only this class has names of its own in the pins. For the others GetPinName derives the
    // names from type, data and pin count, which are already known to be equal.
    const bool named = a->ClassCode() == kClassMacro;
    const bool extras = cd_IsMacroOrSubckt(a->type);
    for (int i = 0; i < a->pinCount; ++i) {
        // With pins counted but an array missing, the two are equal only if both arrays are
        // missing; the loop can't go on without them.
        if (!a->pins || !b->pins) return a->pins != b->pins;
        const char* ta = a->PinText(i);
        const char* tb = b->PinText(i);
        if (named) {
            const char* na = ta[0] ? ta + 1 : "";
            const char* nb = tb[0] ? tb + 1 : "";
            // The letter is compared exactly, so a pin with an extra text (upper case) differs
            // from one without.
            if (std::strcmp(na, nb) != 0 || ta[0] != tb[0]) return 1;
        }
        if (extras && std::strcmp(a->PinExtraText(i), b->PinExtraText(i)) != 0) return 1;
        // A pin that has merely moved also makes the definitions different.
        if (a->pins[i].x != b->pins[i].x || a->pins[i].y != b->pins[i].y) return 1;
    }
    return 0;
}
