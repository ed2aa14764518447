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
    <message>
        <source>Initializing failed!</source>
        <translation>L'initialisation a échoué !</translation>
    </message>
</context>
<context>
    <name>MyFrame</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Automatic Lens Correction</source>
        <translation>Correction automatique de l'objectif</translation>
    </message>
    <message>
        <source>Face enhance</source>
        <translation>Amélioration du visage</translation>
    </message>
    <message>
        <source>Enlarge eyes</source>
        <translation>Agrandir les yeux</translation>
    </message>
    <message>
        <source>User guide</source>
        <translation>Guide de l'utilisateur</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Signaler un bug</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Rechercher des mises à jour</translation>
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
    <name>PhotoInfoWidget</name>
    <message>
        <source>Exporting 0/</source>
        <translation>Exportation 0/</translation>
    </message>
    <message>
        <source>Open the save folder</source>
        <translation>Ouvrir le dossier d'enregistrement</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>Exportation</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>Exportation terminée</translation>
    </message>
    <message>
        <source>Delete 0 sheet</source>
        <translation>Supprimer 0 photo</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>pictures</source>
        <translation>photos</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Open files</source>
        <translation>Ouvrir des fichiers</translation>
    </message>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
    <message>
        <source>Drag photos here</source>
        <translation>Faites glisser vos photos ici</translation>
    </message>
    <message>
        <source>RAW,JPEG,TIFF or PNG, at least 800*600px</source>
        <translation>RAW, JPEG, TIFF ou PNG, au moins 800*600 px</translation>
    </message>
    <message>
        <source>Open Example</source>
        <translation>Ouvrir l'exemple</translation>
    </message>
    <message>
        <source>Add Photo</source>
        <translation>Ajouter une photo</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Ajouter des fichiers</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Exporter</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Before</source>
        <translation>Avant</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Après</translation>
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
<context>
    <name>Vivanto</name>
    <message>
        <source>AI Enhance</source>
        <translation>Amélioration IA</translation>
    </message>
    <message>
        <source>Lens Correct</source>
        <translation>Correction d'objectif</translation>
    </message>
    <message>
        <source>Face Enhance</source>
        <translation>Amélioration du visage</translation>
    </message>
    <message>
        <source>Eyes Enlarge</source>
        <translation>Agrandir les yeux</translation>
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
