#pragma once

#include <QObject>

class ImportReviewModel;

// How the add-account flow shows the status panel and the camera-scan window. The
// status panel controller is the one implementation; it is a QObject that lists this
// interface (Q_INTERFACES), so the flow can hold it weakly.
class GoogleImportPresenting
{
public:
    virtual ~GoogleImportPresenting() = default;
    // Shows the status panel.
    virtual void showPanel() = 0;
    // Opens the camera-scan window for `model`, or brings the open one to the front.
    virtual void showCamera(ImportReviewModel *model) = 0;
    // Closes the camera-scan window if one is open; its controller then calls the
    // flow's cameraClosed().
    virtual void closeCamera() = 0;
};

#define GoogleImportPresenting_iid "com.quorvanel.varnelo.GoogleImportPresenting"
Q_DECLARE_INTERFACE(GoogleImportPresenting, GoogleImportPresenting_iid)
