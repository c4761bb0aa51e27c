// The cycle error table and its two switches. The table is constant data; the switches are
// module globals that start at 0 and are changed only by their setters.
#include "cycle/base/cycle_errors.h"

#include <climits>

#include "cycle/base/cycle_state.h"
#include "cycle/base/messages.h"

namespace tarnwick {

// Turns an error code text into a stop or continue result and, where the switches allow it, a
// numbered message. cycle_error parses the leading number, walks this table from the top and lets
// the first row with that code decide. Both switches live in g_cycle_state, so a setting outlasts
// the call and applies until it is set again or cycle_error_run_start clears both. The rows are
// not sorted by code, so the search has to stay linear; a new row needs a code of its own and a
// higher cycle_error_row_count.
const cycle_error_row cycle_error_table[cycle_error_row_count] = {
    {1, -1, 1001, "* Pflichtparameter fehlt"},
    {2, -1, 1002, "* Zu kleines Zustellmaß"},
    {3, -1, 1003, "* Dimensionen können nicht berechnet werden"},
    {4, -1, 1004, "* kVX-Werteverwaltung kann nicht angelegt werden"},
    {5, -1, 1005, "* Quelldatei mit Geometrie ist nicht bekannt (-> geoSource). "},
    {6, -1, 1006, "* kVX-Datei kann nicht geöffnet werden"},
    {7, -1, 1007, "* kVX-Datei falscher Dateityp"},
    {8, -1, 1008, "* Vertikales Zustellmaß ist zu klein angegeben"},
    {100, 0, 1100, "* Syntaxfehler, Voreinstellungen wurden gewählt"},
    {1101, -1, 1101, "* Fehlerhafte Geometrieübergabe"},
    {1102, -1, 1102, "* Kontur nicht geschlossen"},
    {1103, -1, 1103, "* Nicht ausreichend Hauptspeicher verfügbar"},
    {1104, -1, 1104, "* Funktion noch nicht realisiert"},
    {1105, -1, 1105, "* Fehlerhafte Kontur"},
    {1106, -1, 1106, "* Interner Fehler bei der Konturenverwaltung"},
    {1107, -1, 1107, "* Fehler beim Lesen der Geometrien"},
    {1108, -1, 1108, "* Fehler beim Schreiben der Zyklenausgaben"},
    {1109, -1, 1109, "* Kontur ueberschneidet sich"},
    {1500, -1, 1500, "* Maximale Elementzahl von 3000 überschritten"},
    {1501, -1, 1501, "* Maximale Zahl der Konturen von 50 überschritten"},
    {1502, -1, 1502, "* Zustellmaß fehlerhaft angegeben"},
    {1503, -1, 1503, "* Maximale Anzahl von 350 der Schnittpunkte überschritten"},
    {1114, -1, 1114, "* Innnentaschen schneiden sich"},
    {1115, -1, 1115, "* Außentasche muß zuerst angewählt werden!"},
    {1116, -1, 1116, "* Keine geschlossene Polyline angewählt"},
    {1522, -1, 1522, "* Helix macro collides with pocket contours"},
    {1504, 0, 1504, "* Mehr als eine Bohrung erforderlich"},
    {1505, 0, 1505, "* Taschenkontur kann nicht vollständig umfahren werden"},
    {1506, 0, 1506, "* Inselkontur kann nicht vollständig umfahren werden"},
    {1507, 0, 1507, "* Fräser zu groß: keine Fräsbahnen können generiert werden"},
    {1508, 0, 1508, "* Insel liegt außerhalb der Tasche"},
    {1509, -1, 1509, "* Anzahl der Distanzpunkte von 300 überschritten"},
    {1510, 0, 1510, "* Fehlerhafte Tiefenzuordnung: Insel ohne Tasche"},
    {1511, -1, 1511, "* Interner nicht zuordenbarer Fehler"},
    {1514, 0, 1514, "* Fehler beim Schreiben der Restmaterial Info"},
    {1515, 0, 1515, "* Keine Restmaterial Info generiert"},
    {1516, 0, 1516, "* Fehler beim Lesen der Restmaterial Info"},
    {1517, 0, 1517, "* Zu großer Radius für Restmaterialbearbeitung"},
    {1518, 0, 1518, "* One small restmachining area skipped"},
    {1520, 0, 1520, "* Additional movements to remachine required"},
    {1521, 0, 1521, "* Tool corner radius too big for complete stepover"},
    {1191, -1, 1191, "* AX Taschenfehler"},
};

namespace {

// The decimal value at the start of the text as atoi reads it (leading blanks, a sign),
// held inside the int range instead of overflowing.
int leading_code(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits are added only while the value still fits an int, so it can reach at most
        // 21474836479, far inside long long. For 99999999999 it stops growing at 9999999999, the
        // loop skips the last digit, and the clamp below gives 2147483647.
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
    }
    // The sign is applied before the clamp, so that INT_MIN itself can be reached: its magnitude
    // is one above INT_MAX.
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int cycle_error(const char* code_text) {
    // A null text is read as an empty one, which parses to 0; no row has code 0, so it ends in the
    // unknown-code message and returns 0.
    const char* text = code_text != nullptr ? code_text : "";
    const int code = leading_code(text);
    for (const cycle_error_row& row : cycle_error_table) {
        if (row.code != code) continue;
        // Result mode silences the continue rows only: 1504 returns 0 here without a message,
        // while 1101, with result -1, goes on and is still reported unless quiet is set.
        if (g_cycle_state.result_mode != 0 && row.result >= 0) return row.result;
        // Quiet drops the message but not the result, so a stop row still returns -1 to the
        // caller.
        if (g_cycle_state.quiet == 0)
            (void)msg_double(cycle_error_msg_class, row.message, row.text, 0.0);
        return row.result;
    }
    // The unknown-code message goes out whatever the quiet switch says.
    (void)msg_string(cycle_error_msg_class, cycle_error_unknown_message, "* Unknown Error : %s", text);
    return 0;
}

void cycle_error_mode() { g_cycle_state.result_mode = 1; }
void cycle_error_run_start() {
    g_cycle_state.result_mode = 0;
    g_cycle_state.quiet = 0;
}

void cycle_error_quiet(int value) { g_cycle_state.quiet = value; }

}  // namespace tarnwick
