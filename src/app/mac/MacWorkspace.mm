#include "MacWorkspace.h"

#import <AppKit/AppKit.h>

void MacWorkspace::openMessages()
{
    NSWorkspace *workspace = [NSWorkspace sharedWorkspace];
    NSURL *messages = [workspace URLForApplicationWithBundleIdentifier:@"com.apple.MobileSMS"];
    if (messages)
        [workspace openApplicationAtURL:messages
                          configuration:[NSWorkspaceOpenConfiguration configuration]
                      completionHandler:nil];
}

void MacWorkspace::showAboutPanel()
{
    [NSApp orderFrontStandardAboutPanel:nil];
}
