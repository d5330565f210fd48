import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr("Korvex Sharpen")
    objectName: 'korvex'
    keywords: qsTr('sharpen sharpness unsharp mask edges detail crisp', 'search keywords for the Korvex Sharpen video filter') + ' korvex'
    mlt_service: "frei0r.korvex"
    qml: "ui.qml"

    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['0', '1', '2']
        parameters: [
            Parameter {
                name: qsTr('Amount')
                property: '0'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Range')
                property: '1'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Threshold')
                property: '2'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
