<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AboutView</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Assistance</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Site web</translation>
    </message>
    <message>
        <source>© 2026 Norvale Lumaris. All rights reserved.</source>
        <translation>© 2026 Norvale Lumaris. Tous droits réservés.</translation>
    </message>
</context>
<context>
    <name>BugReportView</name>
    <message>
        <source>Bug Report</source>
        <translation>Rapport de bogue</translation>
    </message>
    <message>
        <source>Please report any questions you encountered during using this software. We will respond to you as soon as we receive the report.</source>
        <translation>Signalez-nous tout problème rencontré en utilisant ce logiciel. Nous vous répondrons dès réception du rapport.</translation>
    </message>
    <message>
        <source>Add attachment</source>
        <translation>Joindre un fichier</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Envoyer</translation>
    </message>
</context>
<context>
    <name>BugreportThread</name>
    <message>
        <source>Sending the bug report was stopped.</source>
        <translation>L&apos;envoi du rapport de bogue a été arrêté.</translation>
    </message>
    <message>
        <source>The mail server could not be reached.</source>
        <translation>Le serveur de messagerie est injoignable.</translation>
    </message>
    <message>
        <source>The mail server&apos;s certificate could not be verified.</source>
        <translation>Le certificat du serveur de messagerie n&apos;a pas pu être vérifié.</translation>
    </message>
    <message>
        <source>The mail server did not answer in time.</source>
        <translation>Le serveur de messagerie n&apos;a pas répondu à temps.</translation>
    </message>
    <message>
        <source>The mail server refused the login.</source>
        <translation>Le serveur de messagerie a refusé la connexion.</translation>
    </message>
    <message>
        <source>The connection to the mail server is not encrypted, so the login was not sent.</source>
        <translation>La connexion au serveur de messagerie n&apos;est pas chiffrée : l&apos;identifiant n&apos;a pas été envoyé.</translation>
    </message>
    <message>
        <source>The mail server refused the bug report.</source>
        <translation>Le serveur de messagerie a refusé le rapport de bogue.</translation>
    </message>
    <message>
        <source>The bug report&apos;s attachment is larger than %1 MB, so the bug report was not sent.</source>
        <translation>La pièce jointe du rapport de bogue dépasse %1 Mo, le rapport de bogue n&apos;a donc pas été envoyé.</translation>
    </message>
    <message>
        <source>The mail server offers no encryption, so the bug report was not sent.</source>
        <translation>Le serveur de messagerie ne propose aucun chiffrement, le rapport de bogue n&apos;a donc pas été envoyé.</translation>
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
    <name>Controller</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>There are on-going taks. Closing would result in on-going task failure. Still want to exit?</source>
        <translation>Des tâches sont en cours. Fermer les ferait échouer. Quitter quand même ?</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photo is not damaged.</source>
        <translation>Échec du chargement, vérifiez que la photo n&apos;est pas endommagée.</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photos are not damaged.</source>
        <translation>Échec du chargement, vérifiez que les photos ne sont pas endommagées.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 de plus</translation>
    </message>
    <message>
        <source>Duplicate file</source>
        <translation>Fichier en double</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>The output folder cannot be written:</source>
        <translation>Impossible d&apos;écrire dans le dossier de sortie :</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>picture(s) with the same name found in target folder. Override?</source>
        <translation>image(s) du même nom trouvée(s) dans le dossier cible. Remplacer ?</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>Garder les deux</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be exported.</source>
        <translation>%1 photo(s) sur %2 n&apos;ont pas pu être exportées.</translation>
    </message>
    <message>
        <source>Supported Files</source>
        <translation>Fichiers pris en charge</translation>
    </message>
    <message>
        <source>The example photo is missing:</source>
        <translation>La photo d&apos;exemple est introuvable :</translation>
    </message>
    <message numerus="yes">
        <source>%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.</source>
        <translation>
            <numerusform>%n de ces fichiers est en lecture seule : « Remplacer » le conserve et enregistre la nouvelle image à côté sous un nom numéroté.</numerusform>
            <numerusform>%n de ces fichiers sont en lecture seule : « Remplacer » les conserve et enregistre les nouvelles images à côté sous des noms numérotés.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportPhotoThread</name>
    <message>
        <source>The photo could not be opened.</source>
        <translation>Impossible d&apos;ouvrir la photo.</translation>
    </message>
    <message>
        <source>The photo could not be processed.</source>
        <translation>Impossible de traiter la photo.</translation>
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
        <translation>L&apos;initialisation a échoué !</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>The settings file was damaged. The settings that could still be read were kept; the others are back to their defaults. The damaged file was set aside as:</source>
        <translation>Le fichier des réglages était endommagé. Les réglages encore lisibles ont été conservés ; les autres ont repris leur valeur par défaut. Le fichier endommagé a été mis de côté sous :</translation>
    </message>
    <message>
        <source>The settings file cannot be read (check its permissions). The program uses the default settings and leaves the file as it is:</source>
        <translation>Le fichier de paramètres ne peut pas être lu (vérifiez ses autorisations). Le programme utilise les paramètres par défaut et laisse le fichier tel quel :</translation>
    </message>
    <message>
        <source>The program cannot start: the lock that keeps it to one running copy cannot be made:</source>
        <translation>Le programme ne peut pas démarrer : le verrou qui limite son exécution à une seule copie ne peut pas être créé :</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>MyBugReportView</name>
    <message>
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>If any problem or error occurs, please send us with detailed description and screenshots.</source>
        <translation>En cas de problème ou d&apos;erreur, envoyez-nous une description détaillée et des captures d&apos;écran.</translation>
    </message>
    <message>
        <source>Add Attachment</source>
        <translation>Joindre un fichier</translation>
    </message>
    <message>
        <source>Email Format is Incorrect.</source>
        <translation>Le format de l&apos;e-mail est incorrect.</translation>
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
        <translation>Correction automatique de l&apos;objectif</translation>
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
        <translation>Guide de l&apos;utilisateur</translation>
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
    <message>
        <source>No program could open the user guide:</source>
        <translation>Aucun programme n&apos;a pu ouvrir le guide de l&apos;utilisateur :</translation>
    </message>
</context>
<context>
    <name>MyOutputSettingView</name>
    <message>
        <source>Example</source>
        <translation>Exemple</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>NomDeFichier</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>Exemple : NomDeFichier</translation>
    </message>
    <message>
        <source>Example: FileName_FileName</source>
        <translation>Exemple : NomDeFichier_NomDeFichier</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>photo</source>
        <translation>photo</translation>
    </message>
    <message>
        <source>photos</source>
        <translation>photos</translation>
    </message>
    <message>
        <source>The custom text cannot contain \, /, .. or control characters.</source>
        <translation>Le texte personnalisé ne peut pas contenir \, /, .. ni de caractères de contrôle.</translation>
    </message>
    <message>
        <source>Width and height must be between 1 and 6000 pixels.</source>
        <translation>La largeur et la hauteur doivent être comprises entre 1 et 6000 pixels.</translation>
    </message>
    <message>
        <source>The folder cannot be written. Please select another one.</source>
        <translation>Impossible d&apos;écrire dans ce dossier. Veuillez en choisir un autre.</translation>
    </message>
    <message>
        <source>There is not enough disk space. Please clean up the destination disk or select another one.</source>
        <translation>Espace disque insuffisant. Libérez de la place sur le disque de destination ou choisissez-en un autre.</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>Ouvrir un dossier</translation>
    </message>
</context>
<context>
    <name>MyUpdateView</name>
    <message>
        <source>Newest Version</source>
        <translation>Dernière version</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Version actuelle</translation>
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
        <translation>Paramètres d&apos;exportation</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format :</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité :</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>Paramètres avancés</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Emplacement</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Haute</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Basse</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Compression :</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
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
        <translation>Profondeur :</translation>
    </message>
    <message>
        <source>8 bits</source>
        <translation>8 bits</translation>
    </message>
    <message>
        <source>16 bits</source>
        <translation>16 bits</translation>
    </message>
    <message>
        <source>Naming:</source>
        <translation>Nommage :</translation>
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
        <translation>Enregistrer dans :</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Dimentions</source>
        <translation>Dimensions</translation>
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
        <translation>Nom du fichier</translation>
    </message>
    <message>
        <source>Custom text</source>
        <translation>Texte personnalisé</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Compteur</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Leave as it is</source>
        <translation>Inchangé</translation>
    </message>
    <message>
        <source>Upper case</source>
        <translation>Majuscules</translation>
    </message>
    <message>
        <source>Lower case</source>
        <translation>Minuscules</translation>
    </message>
    <message>
        <source>Start with:</source>
        <translation>Début :</translation>
    </message>
    <message>
        <source>DDMMYYYY</source>
        <translation>JJMMAAAA</translation>
    </message>
    <message>
        <source>MMDDYYYY</source>
        <translation>MMJJAAAA</translation>
    </message>
    <message>
        <source>DD MM YYYY</source>
        <translation>JJ MM AAAA</translation>
    </message>
    <message>
        <source>MM DD YYYY</source>
        <translation>MM JJ AAAA</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>Exemple : NomDeFichier</translation>
    </message>
    <message>
        <source>Resize:</source>
        <translation>Taille :</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>Préfixe</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>Suffixe</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>Casse</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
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
        <translation>Ouvrir le dossier d&apos;enregistrement</translation>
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
        <translation>Ouvrir l&apos;exemple</translation>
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
    <message>
        <source>%1 of %2 photos exported</source>
        <translation>%1 photos sur %2 exportées</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>No program could open the save folder:</source>
        <translation>Aucun programme n&apos;a pu ouvrir le dossier d&apos;enregistrement :</translation>
    </message>
    <message>
        <source>The save folder no longer exists:</source>
        <translation>Le dossier d&apos;enregistrement n&apos;existe plus :</translation>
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
    <message>
        <source>Update:failed to find product record.</source>
        <translation>Mise à jour : fiche produit introuvable.</translation>
    </message>
    <message>
        <source>Updateable</source>
        <translation>Mise à jour disponible</translation>
    </message>
    <message>
        <source>Update:you are using the newest version.</source>
        <translation>Mise à jour : vous utilisez la dernière version.</translation>
    </message>
    <message>
        <source>Update:xml data error.</source>
        <translation>Mise à jour : erreur dans les données XML.</translation>
    </message>
    <message>
        <source>Time out in requesting background data. (-100)</source>
        <translation>Délai dépassé lors de la demande des données. (-100)</translation>
    </message>
    <message>
        <source>Internal data error.</source>
        <translation>Erreur interne de données.</translation>
    </message>
    <message>
        <source>Program can&apos;t connect to the Internet. You could modify the Proxy settings in &quot;Settings - Connection&quot;.</source>
        <translation>Le programme ne peut pas se connecter à Internet. Vous pouvez modifier les paramètres du proxy dans « Paramètres - Connexion ».</translation>
    </message>
    <message>
        <source>Other errors. Please contact our Customer Service Center.</source>
        <translation>Autre erreur. Veuillez contacter notre service client.</translation>
    </message>
    <message numerus="yes">
        <source>Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that do not match</source>
        <translation>
            <numerusform>Norvale Lumaris ne prend pas en charge les photos de moins de 800*600 px ; il y a %n photo non conforme</numerusform>
            <numerusform>Norvale Lumaris ne prend pas en charge les photos de moins de 800*600 px ; il y a %n photos non conformes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>There are %n repeated pictures</source>
        <translation>
            <numerusform>Il y a %n image en double</numerusform>
            <numerusform>Il y a %n images en double</numerusform>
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
        <translation>Information</translation>
    </message>
    <message>
        <source>Bug report sending. Please send another later.</source>
        <translation>Un rapport de bogue est en cours d&apos;envoi. Envoyez-en un autre plus tard.</translation>
    </message>
    <message>
        <source>Please describe the problem clearly before submitting.</source>
        <translation>Veuillez décrire clairement le problème avant l&apos;envoi.</translation>
    </message>
    <message>
        <source>Unknown error. Try again please.</source>
        <translation>Erreur inconnue. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Bug report sent successfully.</source>
        <translation>Le rapport de bogue a bien été envoyé.</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Rapport de bogue</translation>
    </message>
    <message>
        <source>Failed. Bug report sending failed. Pplease try again.</source>
        <translation>Échec. L&apos;envoi du rapport de bogue a échoué. Veuillez réessayer.</translation>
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
    <name>UpdateView</name>
    <message>
        <source>Software update</source>
        <translation>Mise à jour du logiciel</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>You are using the latest version.</source>
        <translation>Vous utilisez la dernière version.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Update check failed. Please try again later.</source>
        <translation>La recherche de mises à jour a échoué. Réessayez plus tard.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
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
        <translation>Correction d&apos;objectif</translation>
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
