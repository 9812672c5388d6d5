tell application "Messages"
    set targetAccount to 1st account whose service type = iMessage
    set targetParticipant to participant "+15551234567" of targetAccount
    send "Hi \"Sam\", C:\\path
second line" to targetParticipant
end tell