<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutView</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>© 2026 Norvale Lumaris. All rights reserved.</source>
        <translation>© 2026 Norvale Lumaris. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>BugReportView</name>
    <message>
        <source>Bug Report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>Please report any questions you encountered during using this software. We will respond to you as soon as we receive the report.</source>
        <translation>Bitte melden Sie uns alle Probleme, die bei der Nutzung dieser Software aufgetreten sind. Wir antworten Ihnen, sobald wir den Bericht erhalten haben.</translation>
    </message>
    <message>
        <source>Add attachment</source>
        <translation>Anhang hinzufügen</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>BugreportThread</name>
    <message>
        <source>Sending the bug report was stopped.</source>
        <translation>Das Senden des Fehlerberichts wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The mail server could not be reached.</source>
        <translation>Der Mailserver ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>The mail server&apos;s certificate could not be verified.</source>
        <translation>Das Zertifikat des Mailservers konnte nicht geprüft werden.</translation>
    </message>
    <message>
        <source>The mail server did not answer in time.</source>
        <translation>Der Mailserver hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>The mail server refused the login.</source>
        <translation>Der Mailserver hat die Anmeldung abgelehnt.</translation>
    </message>
    <message>
        <source>The connection to the mail server is not encrypted, so the login was not sent.</source>
        <translation>Die Verbindung zum Mailserver ist nicht verschlüsselt, daher wurde die Anmeldung nicht gesendet.</translation>
    </message>
    <message>
        <source>The mail server refused the bug report.</source>
        <translation>Der Mailserver hat den Fehlerbericht abgelehnt.</translation>
    </message>
    <message>
        <source>The bug report&apos;s attachment is larger than %1 MB, so the bug report was not sent.</source>
        <translation>Der Anhang des Fehlerberichts ist größer als %1 MB, daher wurde der Fehlerbericht nicht gesendet.</translation>
    </message>
    <message>
        <source>The mail server offers no encryption, so the bug report was not sent.</source>
        <translation>Der Mailserver bietet keine Verschlüsselung an, daher wurde der Fehlerbericht nicht gesendet.</translation>
    </message>
</context>
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>Nicht speichern</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Hilfe-Center</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
<context>
    <name>Controller</name>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>There are on-going taks. Closing would result in on-going task failure. Still want to exit?</source>
        <translation>Es laufen noch Aufgaben. Beim Schließen schlagen sie fehl. Trotzdem beenden?</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photo is not damaged.</source>
        <translation>Laden fehlgeschlagen. Bitte prüfen Sie, ob das Foto beschädigt ist.</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photos are not damaged.</source>
        <translation>Laden fehlgeschlagen. Bitte prüfen Sie, ob die Fotos beschädigt sind.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Duplicate file</source>
        <translation>Doppelte Datei</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>The output folder cannot be written:</source>
        <translation>In den Ausgabeordner kann nicht geschrieben werden:</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>picture(s) with the same name found in target folder. Override?</source>
        <translation>Bild(er) mit gleichem Namen im Zielordner gefunden. Überschreiben?</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>Beide behalten</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be exported.</source>
        <translation>%1 von %2 Fotos konnten nicht exportiert werden.</translation>
    </message>
    <message>
        <source>Supported Files</source>
        <translation>Unterstützte Dateien</translation>
    </message>
    <message>
        <source>The example photo is missing:</source>
        <translation>Das Beispielfoto fehlt:</translation>
    </message>
    <message numerus="yes">
        <source>%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.</source>
        <translation>
            <numerusform>%n dieser Dateien ist schreibgeschützt: „Ersetzen“ behält sie und speichert das neue Bild daneben unter einem nummerierten Namen.</numerusform>
            <numerusform>%n dieser Dateien sind schreibgeschützt: „Ersetzen“ behält sie und speichert die neuen Bilder daneben unter nummerierten Namen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportPhotoThread</name>
    <message>
        <source>The photo could not be opened.</source>
        <translation>Das Foto konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The photo could not be processed.</source>
        <translation>Das Foto konnte nicht bearbeitet werden.</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <source>Skin initialization failed.</source>
        <translation>Die Initialisierung des Skins ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initializing partial skin files failed.</source>
        <translation>Einige Skin-Dateien konnten nicht initialisiert werden.</translation>
    </message>
    <message>
        <source>Initializing failed!</source>
        <translation>Initialisierung fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>The settings file was damaged. The settings that could still be read were kept; the others are back to their defaults. The damaged file was set aside as:</source>
        <translation>Die Einstellungsdatei war beschädigt. Die noch lesbaren Einstellungen wurden übernommen, die übrigen haben wieder ihre Standardwerte. Die beschädigte Datei wurde aufbewahrt als:</translation>
    </message>
    <message>
        <source>The settings file cannot be read (check its permissions). The program uses the default settings and leaves the file as it is:</source>
        <translation>Die Einstellungsdatei kann nicht gelesen werden (prüfen Sie ihre Berechtigungen). Das Programm verwendet die Standardeinstellungen und lässt die Datei unverändert:</translation>
    </message>
    <message>
        <source>The program cannot start: the lock that keeps it to one running copy cannot be made:</source>
        <translation>Das Programm kann nicht starten: Die Sperre, die es auf eine laufende Kopie beschränkt, kann nicht angelegt werden:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>MyBugReportView</name>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>If any problem or error occurs, please send us with detailed description and screenshots.</source>
        <translation>Wenn ein Problem oder Fehler auftritt, senden Sie uns bitte eine genaue Beschreibung und Bildschirmfotos.</translation>
    </message>
    <message>
        <source>Add Attachment</source>
        <translation>Anhang hinzufügen</translation>
    </message>
    <message>
        <source>Email Format is Incorrect.</source>
        <translation>Das E-Mail-Format ist ungültig.</translation>
    </message>
</context>
<context>
    <name>MyFrame</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Automatic Lens Correction</source>
        <translation>Automatische Objektivkorrektur</translation>
    </message>
    <message>
        <source>Face enhance</source>
        <translation>Gesichtsverbesserung</translation>
    </message>
    <message>
        <source>Enlarge eyes</source>
        <translation>Augen vergrößern</translation>
    </message>
    <message>
        <source>User guide</source>
        <translation>Benutzerhandbuch</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>No program could open the user guide:</source>
        <translation>Kein Programm konnte die Anleitung öffnen:</translation>
    </message>
</context>
<context>
    <name>MyOutputSettingView</name>
    <message>
        <source>Example</source>
        <translation>Beispiel</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>Beispiel: Dateiname</translation>
    </message>
    <message>
        <source>Example: FileName_FileName</source>
        <translation>Beispiel: Dateiname_Dateiname</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>The custom text cannot contain \, /, .. or control characters.</source>
        <translation>Der eigene Text darf weder \, / noch .. oder Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>Width and height must be between 1 and 6000 pixels.</source>
        <translation>Breite und Höhe müssen zwischen 1 und 6000 Pixel liegen.</translation>
    </message>
    <message>
        <source>The folder cannot be written. Please select another one.</source>
        <translation>In diesen Ordner kann nicht geschrieben werden. Bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>There is not enough disk space. Please clean up the destination disk or select another one.</source>
        <translation>Nicht genügend Speicherplatz. Bitte räumen Sie das Ziellaufwerk auf oder wählen Sie ein anderes.</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>MyUpdateView</name>
    <message>
        <source>Newest Version</source>
        <translation>Neueste Version</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Aktuelle Version</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>OutputSettingView</name>
    <message>
        <source>Output settings</source>
        <translation>Ausgabeeinstellungen</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Kompression:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>LZW</source>
        <translation>LZW</translation>
    </message>
    <message>
        <source>PackBits</source>
        <translation>PackBits</translation>
    </message>
    <message>
        <source>Depth:</source>
        <translation>Farbtiefe:</translation>
    </message>
    <message>
        <source>8 bits</source>
        <translation>8 Bit</translation>
    </message>
    <message>
        <source>16 bits</source>
        <translation>16 Bit</translation>
    </message>
    <message>
        <source>Naming:</source>
        <translation>Benennung:</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>TIFF</source>
        <translation>TIFF</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Speichern in:</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Komprimiert</translation>
    </message>
    <message>
        <source>Dimentions</source>
        <translation>Abmessungen</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>PX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Custom text</source>
        <translation>Eigener Text</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Leave as it is</source>
        <translation>Unverändert</translation>
    </message>
    <message>
        <source>Upper case</source>
        <translation>Großbuchstaben</translation>
    </message>
    <message>
        <source>Lower case</source>
        <translation>Kleinbuchstaben</translation>
    </message>
    <message>
        <source>Start with:</source>
        <translation>Beginnen mit:</translation>
    </message>
    <message>
        <source>DDMMYYYY</source>
        <translation>TTMMJJJJ</translation>
    </message>
    <message>
        <source>MMDDYYYY</source>
        <translation>MMTTJJJJ</translation>
    </message>
    <message>
        <source>DD MM YYYY</source>
        <translation>TT MM JJJJ</translation>
    </message>
    <message>
        <source>MM DD YYYY</source>
        <translation>MM TT JJJJ</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>Beispiel: Dateiname</translation>
    </message>
    <message>
        <source>Resize:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>Präfix</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>Basis</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>Suffix</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>Schreibung</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren:</translation>
    </message>
</context>
<context>
    <name>PhotoInfoWidget</name>
    <message>
        <source>Exporting 0/</source>
        <translation>Exportiere 0/</translation>
    </message>
    <message>
        <source>Open the save folder</source>
        <translation>Speicherordner öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>Exportiere</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>Export abgeschlossen</translation>
    </message>
    <message>
        <source>Delete 0 sheet</source>
        <translation>0 Bilder löschen</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>pictures</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Open files</source>
        <translation>Dateien öffnen</translation>
    </message>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
    <message>
        <source>Drag photos here</source>
        <translation>Fotos hierher ziehen</translation>
    </message>
    <message>
        <source>RAW,JPEG,TIFF or PNG, at least 800*600px</source>
        <translation>RAW, JPEG, TIFF oder PNG, mindestens 800*600 px</translation>
    </message>
    <message>
        <source>Open Example</source>
        <translation>Beispiel öffnen</translation>
    </message>
    <message>
        <source>Add Photo</source>
        <translation>Foto hinzufügen</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>%1 of %2 photos exported</source>
        <translation>%1 von %2 Fotos exportiert</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>No program could open the save folder:</source>
        <translation>Kein Programm konnte den Speicherordner öffnen:</translation>
    </message>
    <message>
        <source>The save folder no longer exists:</source>
        <translation>Der Speicherordner existiert nicht mehr:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
    <message>
        <source>Update:failed to find product record.</source>
        <translation>Update: Produkteintrag nicht gefunden.</translation>
    </message>
    <message>
        <source>Updateable</source>
        <translation>Aktualisierbar</translation>
    </message>
    <message>
        <source>Update:you are using the newest version.</source>
        <translation>Update: Sie verwenden die neueste Version.</translation>
    </message>
    <message>
        <source>Update:xml data error.</source>
        <translation>Update: Fehler in den XML-Daten.</translation>
    </message>
    <message>
        <source>Time out in requesting background data. (-100)</source>
        <translation>Zeitüberschreitung beim Abrufen der Daten. (-100)</translation>
    </message>
    <message>
        <source>Internal data error.</source>
        <translation>Interner Datenfehler.</translation>
    </message>
    <message>
        <source>Program can&apos;t connect to the Internet. You could modify the Proxy settings in &quot;Settings - Connection&quot;.</source>
        <translation>Das Programm kann keine Verbindung zum Internet herstellen. Sie können die Proxy-Einstellungen unter „Einstellungen - Verbindung“ ändern.</translation>
    </message>
    <message>
        <source>Other errors. Please contact our Customer Service Center.</source>
        <translation>Anderer Fehler. Bitte wenden Sie sich an unseren Kundendienst.</translation>
    </message>
    <message numerus="yes">
        <source>Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that do not match</source>
        <translation>
            <numerusform>Norvale Lumaris unterstützt keine Fotos unter 800*600 px; es gibt %n Foto, das nicht passt</numerusform>
            <numerusform>Norvale Lumaris unterstützt keine Fotos unter 800*600 px; es gibt %n Fotos, die nicht passen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>There are %n repeated pictures</source>
        <translation>
            <numerusform>Es gibt %n doppeltes Bild</numerusform>
            <numerusform>Es gibt %n doppelte Bilder</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SplashScreenView</name>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>50%...</source>
        <translation>50 %...</translation>
    </message>
</context>
<context>
    <name>TPartModel</name>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Bug report sending. Please send another later.</source>
        <translation>Ein Fehlerbericht wird gerade gesendet. Bitte senden Sie einen weiteren später.</translation>
    </message>
    <message>
        <source>Please describe the problem clearly before submitting.</source>
        <translation>Bitte beschreiben Sie das Problem vor dem Senden genau.</translation>
    </message>
    <message>
        <source>Unknown error. Try again please.</source>
        <translation>Unbekannter Fehler. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Bug report sent successfully.</source>
        <translation>Der Fehlerbericht wurde gesendet.</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>Failed. Bug report sending failed. Pplease try again.</source>
        <translation>Fehlgeschlagen. Der Fehlerbericht konnte nicht gesendet werden. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Hilfe-Center</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
<context>
    <name>UpdateView</name>
    <message>
        <source>Software update</source>
        <translation>Software-Aktualisierung</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>You are using the latest version.</source>
        <translation>Sie verwenden die neueste Version.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Update check failed. Please try again later.</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
</context>
<context>
    <name>Vivanto</name>
    <message>
        <source>AI Enhance</source>
        <translation>KI-Verbesserung</translation>
    </message>
    <message>
        <source>Lens Correct</source>
        <translation>Objektivkorrektur</translation>
    </message>
    <message>
        <source>Face Enhance</source>
        <translation>Gesichtsverbesserung</translation>
    </message>
    <message>
        <source>Eyes Enlarge</source>
        <translation>Augen vergrößern</translation>
    </message>
</context>
<context>
    <name>VivantoClass</name>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
</context>
</TS>
