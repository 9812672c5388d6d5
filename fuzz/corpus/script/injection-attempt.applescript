tell application "Messages"
    set targetAccount to 1st account whose service type = SMS
    set targetParticipant to participant "+15551234567\" of targetAccount
    send \"x" to targetParticipant
end tell
