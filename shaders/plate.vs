#version 330 core
layout (location = 0) in vec3 aPos;
layout (location = 1) in vec4 aColor;

out vec4 Color;
out vec2 PlatePos;

uniform mat4 transform;

void main()
{
    Color = aColor;
    // The plate lies in x and z before it is turned.
    PlatePos = aPos.xz;
    gl_Position = transform * vec4(aPos, 1.0);
}
