<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CMessageBox</name>
    <message>
        <location filename="../gui/frame/CMessageBox.cpp" line="+31"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ignore</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Don&apos;t Save</source>
        <translation>Ne pas enregistrer</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <location filename="../gui/frame/CWindowsFrame.cpp" line="+346"/>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>Centre d&apos;aide</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>Commentaires</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <location filename="../gui/skin/SkinManager.cpp" line="+141"/>
        <source>Skin initialization failed.</source>
        <translation>L&apos;initialisation de l&apos;habillage a échoué.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Initializing partial skin files failed.</source>
        <translation>L&apos;initialisation de certains fichiers d&apos;habillage a échoué.</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <location filename="../gui/frame/TitleBar.cpp" line="+177"/>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>Centre d&apos;aide</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>Commentaires</translation>
    </message>
</context>
</TS>
