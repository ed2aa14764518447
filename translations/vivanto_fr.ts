<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>Ne pas enregistrer</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Centre d&apos;aide</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>Commentaires</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <source>Skin initialization failed.</source>
        <translation>L&apos;initialisation de l&apos;habillage a échoué.</translation>
    </message>
    <message>
        <source>Initializing partial skin files failed.</source>
        <translation>L&apos;initialisation de certains fichiers d&apos;habillage a échoué.</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Centre d&apos;aide</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>Commentaires</translation>
    </message>
</context>
</TS>
