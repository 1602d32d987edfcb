/*
 * Registers two texture expressions, cube and coordinate, each as a type name with a u8 path.
 */
#include "TextureNodes.h"

void RegisterTextureExpressions(ExpressionFactory& factory) {
  factory.RegisterExpression("TextureCubeExpression", u8"Texture/Cube");
  factory.RegisterExpression("TextureCoordinateExpression", u8"Texture/Coordinate");
}
