#ifndef TCGRIDSPEC_H
#define TCGRIDSPEC_H

// A flat calibration target: rows and columns of dots (circle grid) or of inner corners
// (chessboard), their spacings in millimetres and the world position of the first point.
// World point of row r, column c: (offsetX + c * colSpacing, offsetY + r * rowSpacing) on
// the plane Z = offsetZ.
struct tcGridSpec
{
    enum teKind
    {
        eCircleGrid = 1,
        eChessboard = 2
    };

    double offsetX = 0;
    double offsetY = 0;
    double offsetZ = 0;
    double colSpacing = 0;
    double rowSpacing = 0;
    int rows = 0;
    int cols = 0;
    int kind = 0;

    // At least 2 x 2 points, positive finite spacings, finite offsets and a known kind.
    bool isValid() const;
};

#endif // TCGRIDSPEC_H
