/*
 * Supplies two German help texts as string lists in which one entry stands for one line. Both
 * functions take no input, keep no state and build the same list on each call, so a caller may
 * change its copy freely. The order of the entries is the order of the lines, and an empty QString
 * stands for a blank line.
 */
#include "app/HelpTexts.h"

// The texts are kept line by line as they are shown; spaces at the ends of
// lines are part of them.
namespace HelpTexts {

// The running text is broken by hand: a sentence goes on in the next entry, and the space at the
// end of an entry keeps its last word apart from the next one if the lines are joined. After a
// change of wording the breaks of that paragraph have to be set again, as nothing here wraps it.
QStringList general()
{
    // Twenty entries: fifteen of text and five empty ones between the paragraphs. QStringLiteral
    // lays out the characters at compile time, so a call only has to assemble the list.
    return {
        QStringLiteral("Ordavo ist dazu gedacht alle Fotos oder Videos von einem "),
        QStringLiteral("angeschlossenen Gerät (Foto, Kamera oder auch Speicherkarte) in "),
        QStringLiteral("ein automatisch definiertes Verzeichnis zu kopieren."),
        QString(),
        QStringLiteral("Hierbei kann der Namen des Verzeichnises frei bestimmt oder mit "),
        QStringLiteral("Datumsangaben automatisch formatiert werden. "),
        QString(),
        QStringLiteral("Ordavo kopiert/verschiebt hierbei ALLE vordefinierten Dateien "),
        QStringLiteral("inklusive derer in Unterverzeichnissen. "),
        QString(),
        QStringLiteral("Durch die Option \"Quellaufwerk automatisch bestimmen\" kann "),
        QStringLiteral("Ordavo sich das Quellaufwerk komplett selbsständig suchen und "),
        QStringLiteral("dieses als Quelle verwenden. Dies ist dann sehr nützlich, wenn oft "),
        QStringLiteral("mit verschiedensten USB-Medien (Speicherkarten) kopiert werden "),
        QStringLiteral("muß. "),
        QString(),
        QStringLiteral("Ich wünsche allen viel Spaß mit Ordavo und bin jederzeit offen "),
        QStringLiteral("für Anregungen..."),
        QString(),
        QStringLiteral("Tamsel"),
    };
}

// Apart from the heading, the rule and the blank lines, an entry is a format code, one or two tabs
// and its meaning. The number of tabs does not follow from the length of the code: "mmmm" has one
// and "yyyy" has two, so a new entry is best compared on screen. Long descriptions stay one entry
// here, unlike in general().
QStringList patterns()
{
    // Adjacent literals inside one QStringLiteral are joined into one entry, so their breaks in
    // the source do not show, and the space before a closing quote keeps the words apart. The
    // heading comes to 110 characters, 20 of text with the tab counted as one and 90 spaces. The
    // last QString() ends the list with a blank line.
    return {
        // The heading ends in 90 spaces; the rule under it is 105 characters.
        QStringLiteral("Platzhalter\tErgebnis") + QString(90, u' '),
        QString(105, u'='),
        QStringLiteral(
            "c\t\tzeigt das Datum in der Forman, wie es Systemweit (ShortDateFormat) definiert ist, gefolgt "
            "von der Uhrzeit im Systemformat (LongTimeFormat)"),
        QStringLiteral("d\t\tzeigt den Tag als Nummer ohne führende Null an (1-31)."),
        QStringLiteral("dd\t\tzeigt den Tag als Nummer mit führender Null an (01-31)."),
        QStringLiteral(
            "ddd\t\tzeigt den Tagesnamen mit seiner Abkürzung an (Mon, Die, Mit, Don, Fre, Sam, Son)"),
        QStringLiteral("dddd\t\tzeigt den vollen Tagesnamen an (Montag, Dienstag, usw)."),
        QStringLiteral(
            "ddddd\t\tzeigt das Datum an, wie es in der Systemumgebung definiert wurde (ShortDateFormat)"),
        QStringLiteral(
            "dddddd\tzeigt das Datum an, wie es in der Systemumgebung definiert wurde (LongDateFormat)"),
        QStringLiteral("m\t\tzeigt den Monat als Nummer ohne führende Null an (1-12)"),
        QStringLiteral("mm\t\tzeigt den Monat als Nummer mit führender Null an (01-12)"),
        QStringLiteral("mmm\t\tzeigt den Monatsnamen mit seiner Abkürzung an (Jan, Feb, Mär, usw)"),
        QStringLiteral("mmmm\tzeigt den vollen Monatsnamen an (Januar, Februar, usw)"),
        QStringLiteral("yy\t\tzeigt das Kalenderjahr als zweistellige Zahl an (11)"),
        QStringLiteral("yyyy\t\tzeigt das volle Kalenderjahr an (2011)"),
        QString(),
        QStringLiteral("h\t\tzeigt die Stunde der aktuellen Uhrzeit ohne führende Null an (0-23)."),
        QStringLiteral("hh\t\tzeigt die Stunde der aktuellen Uhrzeit mit führende Null an (00-23)."),
        QStringLiteral("n\t\tzeigt die Minute der aktuellen Uhrzeit ohne führende Null an (0-59)."),
        QStringLiteral("nn\t\tzeigt die Minute der aktuellen Uhrzeit ohne führende Null an (00-59)."),
        QStringLiteral("s\t\tzeigt die Sekunde der aktuellen Uhrzeit ohne führende Null an (0-59)."),
        QStringLiteral("ss\t\tzeigt die Sekunde der aktuellen Uhrzeit mit führende Null an (00-59)."),
        QStringLiteral("z\t\tzeigt die Millisekunde der aktuellen Uhrzeit ohne führende Null an (0-999)."),
        QStringLiteral("zzz\t\tzeigt die Millisekunde der aktuellen Uhrzeit mit führende Null an (000-999)."),
        QStringLiteral(
            "t\t\tzeigt die Uhrzeit an, wie sie in der Systemumgebung definiert wurde (ShortTimeFormat)"),
        QStringLiteral(
            "tt\t\tzeigt die Uhrzeit an, wie sie in der Systemumgebung definiert wurde (LongTimeFormat)"),
        QStringLiteral(
            "am/pm\tbenutzt die 12 Stunden Uhrzeiteinteilung anstatt der 24 Stunden Uhrzeiteinteilung und "
            "fügt \"am\" bzw. \"pm\" an die Uhrzeit an"),
        QStringLiteral(
            "a/p\t\tbenutzt die 12 Stunden Uhrzeiteinteilung anstatt der 24 Stunden Uhrzeiteinteilung und "
            "fügt \"a\" bzw. \"p\" an die Uhrzeit an"),
        QStringLiteral(
            "ampm\t\tbenutzt die 12 Stunden Uhrzeiteinteilung anstatt der 24 Stunden Uhrzeiteinteilung und "
            "fügt die Systemvariable für 12 Stunden - Uhrzeiten an die Uhrzeit an"),
        QString(),
        QStringLiteral(
            "/\t\tzeigt den im System hinterlegten Platzhalter für die Datumstrennung an (bsp. \".\")"),
        QStringLiteral(
            ":\t\tzeigt den im System hinterlegten Platzhalter für die Zeittrennung an (bsp. \":\")"),
        QString(),
        QStringLiteral(
            "'xx'/\"xx\"\tAlle zeichen, welche in doppelten bzw. einfachen Hochkommata eingeschlossen "
            "angegeben werden, werden exakt so mit ausgegeben"),
        QString(),
    };
}

} // namespace HelpTexts
